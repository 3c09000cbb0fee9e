// The compiled SQLite is the version and configuration the store and the
// built-in engine rely on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>

namespace {

// An in-memory database per test, so nothing is shared between tests or left on disk.
struct Db {
  sqlite3* handle = nullptr;
  Db() { EXPECT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK); }
  ~Db() { sqlite3_close(handle); }
  // Gives the first column of the first row as text. No row, a NULL or a failed prepare all give
  // an empty string, so a check against a value fails in each case.
  std::string scalar(const char* sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    // The column's text belongs to the statement and dies here, which is why it was copied into a
    // string first.
    sqlite3_finalize(st);
    return out;
  }
};

TEST(SqliteBuild, VersionAndDefaults) {
  Db db;
  EXPECT_EQ(db.scalar("select sqlite_version()"), "3.53.2");
  // SQLite leaves foreign keys off unless built otherwise, so 1 on a fresh connection shows the
  // build's default.
  EXPECT_EQ(db.scalar("pragma foreign_keys"), "1");
  // 1 is serialized mode, in which threads may share a connection.
  EXPECT_EQ(sqlite3_threadsafe(), 1);
  EXPECT_EQ(db.scalar("select concat('a', 1, 'b')"), "a1b");
  EXPECT_FALSE(db.scalar("select unixepoch('subsec')").empty());
  EXPECT_EQ(db.scalar("select json_extract('{\"a\":[1,2]}', '$.a[1]')"), "2");
  EXPECT_EQ(db.scalar("select soundex('Robert')"), "R163");
}

TEST(SqliteBuild, CompileOptions) {
  Db db;
  std::set<std::string> opts;
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.handle, "pragma compile_options", -1, &st, nullptr), SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) opts.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const char* want : {"ENABLE_FTS3", "ENABLE_FTS5", "ENABLE_RTREE", "ENABLE_DBSTAT_VTAB", "ENABLE_STAT4",
                           "SOUNDEX", "ENABLE_COLUMN_METADATA", "THREADSAFE=1"})
    EXPECT_TRUE(opts.count(want)) << want;
  // SQLite lists this option only when extension loading was compiled out.
  EXPECT_FALSE(opts.count("OMIT_LOAD_EXTENSION"));
}

TEST(SqliteBuild, FullTextAndRtree) {
  Db db;
  // sqlite3_exec runs the statements in turn and stops at the first error, so one result covers
  // both modules.
  EXPECT_EQ(sqlite3_exec(db.handle,
                         "create virtual table f using fts5(body);"
                         "insert into f values('hello world');"
                         "create virtual table r using rtree(id, x0, x1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db.handle);
  EXPECT_EQ(db.scalar("select count(*) from f where f match 'world'"), "1");
}

}  // namespace
