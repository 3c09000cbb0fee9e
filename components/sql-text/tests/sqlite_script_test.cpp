// Real scripts split by statements_position run piece by piece on SQLite:
// every piece is exactly one complete statement, the read-only test agrees
// with SQLite's own, and the minified piece runs the same way.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sql_text/commands.hpp>

#include "support/corpus.hpp"
#include "support/cut.hpp"

namespace st = velmorine::sql_text;

namespace {

struct Db {
  sqlite3* db = nullptr;
  Db() { sqlite3_open(":memory:", &db); }
  ~Db() { sqlite3_close(db); }
};

bool only_blank(const char* tail) {
  for (; *tail; ++tail)
    if (*tail != ' ' && *tail != '\n' && *tail != '\t' && *tail != '\r') return false;
  return true;
}

// Prepares exactly one statement from the text and runs it; returns whether
// SQLite calls it read-only.
bool run_one(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, &tail), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(db);
  EXPECT_NE(stmt, nullptr) << sql;
  EXPECT_TRUE(only_blank(tail)) << "more than one statement in: " << sql;
  if (stmt == nullptr) return false;
  const bool readonly = sqlite3_stmt_readonly(stmt) != 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  return readonly;
}

}  // namespace

TEST(SqliteScripts, PiecesRunOneStatementEachAndAgreeOnReadOnly) {
  for (const auto& script : st::testing::corpus()) {
    if (script.dialect != st::Dialect::SQLite) continue;
    auto positions = st::statements_position(script.dialect, script.sql);
    ASSERT_TRUE(positions);
    const auto pieces = st::testing::cut_statements(script.sql, *positions);
    ASSERT_EQ(pieces.size(), 8u);
    Db plain, minified;
    for (const auto& piece : pieces) {
      const bool sqlite_readonly = run_one(plain.db, piece);
      EXPECT_EQ(st::statement_readonly(script.dialect, piece), sqlite_readonly) << piece;
      run_one(minified.db, st::minify(script.dialect, piece));
    }
  }
}
