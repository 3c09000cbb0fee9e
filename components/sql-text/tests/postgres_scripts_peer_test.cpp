// A script split by statements_position runs piece by piece on a real
// PostgreSQL through psql. Every piece that statement_readonly calls
// read-only must succeed inside a read-only transaction; the pieces known to
// write must be refused there; and each minified piece runs like the piece.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>

#include <sql_text/commands.hpp>
#include <test_support/peers.hpp>

#include "support/cut.hpp"

namespace st = velmorine::sql_text;
namespace ts = velmorine::test_support;

namespace {

struct Outcome {
  bool ok;
  std::string output;
};

Outcome psql(const ts::TempDir& dir, const std::string& sql, bool read_only) {
  const auto file = dir.path() / "piece.sql";
  std::ofstream(file) << sql << "\n";
  std::string cmd = read_only ? "PGOPTIONS='-c default_transaction_read_only=on' " : "";
  cmd += "psql -X -q -v ON_ERROR_STOP=1 -h " + *ts::env("VELMORINE_PG_HOST") + " -p " +
         *ts::env("VELMORINE_PG_PORT") + " -U velmorine -d " +
         ts::env("VELMORINE_PG_DATABASE").value_or("velmorine") + " -f '" + file.string() +
         "' 2>&1";
  Outcome out{false, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 512> buf;
  while (fgets(buf.data(), buf.size(), p)) out.output += buf.data();
  out.ok = pclose(p) == 0;
  return out;
}

constexpr std::string_view kScript = R"sql(DROP TABLE IF EXISTS sqltext_t, sqltext_t2;
CREATE TABLE sqltext_t (a int, b text);
INSERT INTO sqltext_t VALUES (1, 'semi;colon'), (2, $$dollar;quoted$$);
SELECT * FROM sqltext_t WHERE b = 'semi;colon'; -- trailing comment
/* outer /* nested ; */ still comment ; */ SELECT count(*) FROM sqltext_t;
SELECT E'it\'s', 'C:\', $x$ ; $x$, '{1,2}'::int[];
EXPLAIN DELETE FROM sqltext_t;
EXPLAIN (COSTS OFF) SELECT * FROM sqltext_t;
EXPLAIN ANALYZE DELETE FROM sqltext_t WHERE a = 2;
WITH d AS (DELETE FROM sqltext_t WHERE a = 2 RETURNING *) SELECT * FROM d;
SELECT * INTO sqltext_t2 FROM sqltext_t;
TABLE sqltext_t;
VALUES (1, 'a'), (2, 'b');
SHOW search_path;
UPDATE sqltext_t SET b = 'x' WHERE a = 1;
DROP TABLE sqltext_t, sqltext_t2;
)sql";

// Pieces that write: a read-only transaction must refuse them.
constexpr std::string_view kWriting[] = {"DROP TABLE IF", "CREATE", "INSERT", "EXPLAIN ANALYZE",
                                         "WITH d", "SELECT * INTO", "UPDATE", "DROP TABLE sqltext_t,"};

}  // namespace

TEST(PostgresScripts, PiecesRunAndReadOnlyAnswersHold) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  ts::TempDir dir;
  auto positions = st::statements_position(st::Dialect::PostgreSQL, kScript);
  ASSERT_TRUE(positions);
  const auto pieces = st::testing::cut_statements(kScript, *positions);
  ASSERT_EQ(pieces.size(), 16u);
  for (const auto& piece : pieces) {
    const bool readonly = st::statement_readonly(st::Dialect::PostgreSQL, piece);
    bool writes = false;
    for (auto w : kWriting) writes = writes || std::string_view(piece).starts_with(w);
    const Outcome guarded = psql(dir, piece, true);
    if (readonly) {
      EXPECT_TRUE(guarded.ok) << piece << "\n" << guarded.output;
    }
    if (writes) {
      EXPECT_FALSE(readonly) << piece;
      EXPECT_FALSE(guarded.ok) << piece;
      EXPECT_NE(guarded.output.find("read-only transaction"), std::string::npos) << guarded.output;
    }
    // the minified piece runs; it also carries the script's effects forward
    const Outcome minified = psql(dir, st::minify(st::Dialect::PostgreSQL, piece), false);
    EXPECT_TRUE(minified.ok) << st::minify(st::Dialect::PostgreSQL, piece) << "\n" << minified.output;
  }
}
