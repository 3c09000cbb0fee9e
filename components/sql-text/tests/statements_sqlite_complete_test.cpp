// Statement boundaries against SQLite's own sqlite3_complete(), as Python's
// sqlite3.complete_statement calls it (the system's SQLite, not ours): a
// statement ends at the first semicolon where the text since the last
// boundary is complete. statements_position must cut the same statements,
// and each of them must prepare as exactly one statement and run.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <utility>

#include <sql_text/commands.hpp>
#include <test_support/peers.hpp>

#include "support/oracle.hpp"

namespace st = velmorine::sql_text;
namespace ts = velmorine::test_support;
using namespace st::testing;

namespace {

// Reads several texts separated by \1 and answers them in the same order, with \0 between the
// pieces of one text. What follows the last boundary is appended too, even when empty: "a;b" gives
// "a;" and "b", while "a;" gives "a;" and "". The raw literal leaves the escapes for Python to
// interpret, and newline="" keeps line endings as they are.
constexpr std::string_view kCutter = R"py(
import sqlite3, sys
out = []
for text in open(sys.argv[1], encoding="utf-8", newline="").read().split("\1"):
    pieces, start = [], 0
    for i, c in enumerate(text):
        if c == ";" and sqlite3.complete_statement(text[start:i + 1]):
            pieces.append(text[start:i + 1])
            start = i + 1
    pieces.append(text[start:])
    out.append("\0".join(pieces))
sys.stdout.write("\1".join(out))
)py";

struct Script {
  std::string_view name;
  std::string_view sql;
};

// SQLite closes a trigger only at an END that stands between two semicolons, so the END of a CASE,
// or one in a string or comment, leaves the body open. In the last script no END comes at all: the
// trigger and its two SELECTs form one piece, which with the CREATE TABLE makes two.
const Script kScripts[] = {
    {"plain", R"sql(CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, "b;c" TEXT, [d;e] TEXT, `f;g` TEXT);
INSERT INTO t (a) VALUES ('semi;colon'), ('it''s;'); -- a comment; after it
/* a ; comment */ SELECT count(*) FROM t;
;;
SELECT 1 ; ;
EXPLAIN QUERY PLAN SELECT * FROM t WHERE id = 1;
SELECT 'end')sql"},
    {"triggers", R"sql(CREATE TABLE t (id INTEGER PRIMARY KEY, a TEXT, n INT DEFAULT 0);
CREATE TABLE log (msg TEXT);
CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN
  INSERT INTO log VALUES ('END');
  UPDATE t SET n = CASE WHEN new.id > 1 THEN 2 ELSE 1 END WHERE id = new.id;
END;
create temp trigger t_upd after update of a on t begin insert into log values ('upd;'); end;
CREATE TEMPORARY TRIGGER IF NOT EXISTS t_del BEFORE DELETE ON t
BEGIN
  SELECT CASE WHEN old.id < 0 THEN RAISE(ABORT, 'no; END') END;
  INSERT INTO log (msg) SELECT 'x' WHERE 1 /* END; */;
  -- END;
  INSERT INTO log VALUES (old.a);
END;
INSERT INTO t (a) VALUES ('one'), ('two');
UPDATE t SET a = 'three' WHERE id = 1;
DELETE FROM t WHERE id = 2;
SELECT count(*) FROM log;
)sql"},
    {"an unfinished trigger", R"sql(CREATE TABLE t (a);
CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN SELECT 1; SELECT 2;
)sql"},
};

// SQLite's statements of each text, from one Python run at test time.
std::vector<std::vector<std::string>> sqlite_statements(const ts::TempDir& dir, const std::vector<std::string>& texts) {
  const std::string cutter = (dir.path() / "cut.py").string();
  const std::string file = (dir.path() / "scripts.sql").string();
  std::string joined;
  // The texts themselves must not contain \0 or \1, since these bytes mark the boundaries in both
  // directions.
  for (const auto& text : texts) joined += (joined.empty() ? "" : "\1") + text;
  write_file(cutter, kCutter);
  write_file(file, joined);
  // The encoding is set so that Python writes UTF-8, as it reads it, whatever the locale says.
  const auto out = run_command("PYTHONIOENCODING=utf-8 python3 '" + cutter + "' '" + file + "'");
  EXPECT_TRUE(out.ok) << out.out;
  std::vector<std::vector<std::string>> result;
  std::vector<std::string> pieces;
  std::string piece;
  // Python puts \1 only between texts, so one more is added to close the last. For example, "a;",
  // \0, "b", \1, "c" becomes the lists {"a;", "b"} and {"c"}.
  for (char c : out.out + '\1') {
    if (c == '\0' || c == '\1') {
      pieces.push_back(std::move(piece));
      // A moved-from string has no specified content, so it is emptied before the next piece is
      // collected.
      piece.clear();
      if (c == '\1') result.push_back(statements_of(std::exchange(pieces, {})));
    } else {
      piece += c;
    }
  }
  return result;
}

}  // namespace

TEST(StatementsSqliteComplete, ScriptsAreCutWhereSqlite3CompleteCutsThem) {
  ts::TempDir dir;
  std::vector<std::string> texts;
  for (const auto& script : kScripts) texts.emplace_back(script.sql);
  const auto answers = sqlite_statements(dir, texts);
  // Answers and scripts are paired by index below, so a different count must stop the test.
  ASSERT_EQ(answers.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto& script = kScripts[i];
    const auto& expected = answers[i];
    EXPECT_GE(expected.size(), 2u) << script.name;
    const auto got = splitter_statements(st::Dialect::SQLite, script.sql);
    EXPECT_EQ(first_difference(expected, got), "") << script.name;
    // An unclosed trigger cannot be prepared, so this script, recognised by its name, is only
    // compared.
    if (script.name == "an unfinished trigger") continue;
    // and each one is exactly one statement that runs
    sqlite3* db = nullptr;
    // One empty in-memory database serves the whole script, because later statements use the
    // tables and triggers created by earlier ones.
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const auto& piece : got) {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, piece.c_str(), -1, &stmt, &tail), SQLITE_OK) << piece << ": " << sqlite3_errmsg(db);
      // SQLite compiles only the first statement and points tail at the rest. Blanks and comments
      // there are harmless to the check, as code_text removes them.
      EXPECT_EQ(code_text(tail), "") << "more than one statement in: " << piece;
      int rc;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      EXPECT_EQ(rc, SQLITE_DONE) << piece << ": " << sqlite3_errmsg(db);
      // Must come before sqlite3_close, which refuses to close a connection that still has
      // unfinalised statements.
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
  }
}

// Every arrangement of a few trigger pieces, against sqlite3_complete.
TEST(StatementsSqliteComplete, GeneratedTriggerTextsAgree) {
  constexpr std::string_view kPieces[] = {"CREATE ", "TEMP ", "TRIGGER ", "tr ", "BEGIN ", "SELECT 1", "; ",
                                          "END", "'END'", " CASE WHEN 1 THEN 2 END", "EXPLAIN ", "x.end ", "\n",
                                          "-- END;\n", "/* ; */"};
  ts::TempDir dir;
  std::vector<std::string> texts;
  // A fixed seed gives the same 60 texts on each run, so a failure can be repeated.
  unsigned seed = 7;
  for (int n = 0; n < 60; ++n) {
    // half of them inside a trigger body from the start
    std::string text = n % 2 == 0 ? "CREATE TRIGGER tr AFTER INSERT ON t BEGIN " : "";
    for (int i = 0; i < 14; ++i) {
      seed = seed * 1103515245u + 12345u;
      // The upper bits choose the piece, as the low bits of such a generator repeat after short
      // cycles. With 32-bit unsigned, seed 7 becomes 3429651764; shifted by 16 that is 52332, and
      // modulo 15 it gives index 12, the newline.
      text += kPieces[(seed >> 16) % std::size(kPieces)];
    }
    texts.push_back(text + ";");
  }
  // All texts go through a single Python process. Many are not valid SQL, so they are only
  // compared and never run.
  const auto answers = sqlite_statements(dir, texts);
  ASSERT_EQ(answers.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(first_difference(answers[i], splitter_statements(st::Dialect::SQLite, texts[i])), "") << texts[i];
  }
}
