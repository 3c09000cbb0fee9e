// The built-in SQLite engine: opening, one statement per call, value mapping.
#include <database/run.hpp>
#include <engines/sqlite/sqlite.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>
#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace velmorine;
using namespace velmorine::engines::sqlite;
using namespace velmorine::database;
using cell::CellValue;

namespace {

// Lets plain test code drive the coroutine operations: block_on waits for one to finish, and the
// two static wrappers turn a DatabaseError into its message, so that expectations compare strings.
struct Sqlite : ::testing::Test {
  runtime::Runtime rt{2, 1};
  test_support::TempDir dir;

  // Each ":memory:" open creates a separate, empty database, so tests using the default share no
  // tables.
  SqliteConnection open(std::string path = ":memory:", bool readonly = false) {
    auto c = sqlite_open(std::move(path), readonly, std::nullopt);
    EXPECT_TRUE(c) << (c ? "" : c.error().message());
    return std::move(*c);
  }
  // The query's output, or its error text.
  Result<cell::QueryOutput, std::string> query(const SqliteConnection& c, std::string sql) {
    // The task's result wraps the operation's own. value() unwraps only the outer one, and an SQL
    // error stays inside the Result that is returned.
    auto r = runtime::block_on(rt.executor(), as_text(sqlite_query(c, std::move(sql))));
    return std::move(r.value());
  }
  std::string execute(const SqliteConnection& c, std::string sql) {
    auto r = runtime::block_on(rt.executor(), exec_text(sqlite_execute(c, std::move(sql))));
    return r.value();
  }
  static awaitable<Result<cell::QueryOutput, std::string>> as_text(
      awaitable<Result<cell::QueryOutput, DatabaseError>> op) {
    auto r = co_await std::move(op);
    if (!r) co_return fail(r.error().message());
    co_return std::move(*r);
  }
  // Folds success and failure into one string: "ok", or the error's message.
  static awaitable<std::string> exec_text(awaitable<Result<void, DatabaseError>> op) {
    auto r = co_await std::move(op);
    co_return r ? std::string("ok") : r.error().message();
  }
};

}  // namespace

// Follows values from SQL literals into cells, first without a table and then through one, and
// watches the change count along the way.
TEST_F(Sqlite, ColumnsTypesAndCells) {
  auto c = open();
  auto out = query(c, "SELECT 1 AS a, 'x' AS b");
  ASSERT_TRUE(out) << out.error();
  // SQLite knows a declared type only for a result column that is directly a table column, so
  // these expressions have an empty one.
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"a", ""}, {"b", ""}}));
  EXPECT_EQ(out->rows, (cell::Rows{{CellValue(std::int64_t{1}), CellValue("x")}}));
  EXPECT_EQ(out->rows_affected, 0u);

  ASSERT_EQ(execute(c, "CREATE TABLE t(id INTEGER PRIMARY KEY, name varchar(20), v)"), "ok");
  // The id is left out, so SQLite assigns 1 and 2. Column v has no declared type and hence
  // converts nothing: 12 stays an integer and '12' stays text.
  out = query(c, "INSERT INTO t(name, v) VALUES ('n', 12), (NULL, '12')");
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(out->columns.empty());
  EXPECT_TRUE(out->rows.empty());
  EXPECT_EQ(out->rows_affected, 2u);
  ASSERT_EQ(execute(c, "INSERT INTO t(name, v) VALUES ('b', x''), ('f', 1.5)"), "ok");
  out = query(c, "SELECT * FROM t");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->columns, (std::vector<cell::QueryColumn>{{"id", "INTEGER"}, {"name", "varchar(20)"}, {"v", ""}}));
  // The empty blob x'' must arrive as empty Bytes and not as Null, although SQLite hands out a
  // null pointer for its data.
  EXPECT_EQ(out->rows, (cell::Rows{
                           {CellValue(std::int64_t{1}), CellValue("n"), CellValue(std::int64_t{12})},
                           {CellValue(std::int64_t{2}), CellValue(cell::Null{}), CellValue("12")},
                           {CellValue(std::int64_t{3}), CellValue("b"), CellValue(cell::Bytes{})},
                           {CellValue(std::int64_t{4}), CellValue("f"), CellValue(1.5)},
                       }));
  // A SELECT does not touch SQLite's change counter, so the 2 is left from the INSERT of 'b' and
  // 'f'.
  EXPECT_EQ(out->rows_affected, 2u) << "the last change count, reported unchanged";
}

// Sends each text through query and, apart from the CREATE, through execute as well, on one table
// whose single row shows at the end whether a refused text had any effect.
TEST_F(Sqlite, RefusalsBeforeAnythingRuns) {
  auto c = open();
  ASSERT_EQ(execute(c, "CREATE TABLE t(a)"), "ok");
  ASSERT_EQ(execute(c, "INSERT INTO t VALUES (1)"), "ok");
  struct Case {
    const char* sql;
    const char* query_reply;    // "" when it runs
    const char* execute_reply;  // "ok" when it runs
  };
  // In the third text only an empty statement and a comment follow the SELECT. Neither compiles to
  // a statement, so query runs it, while execute fails on the row it yields. In the fourth, ? and
  // :x count as two parameters. The comment-only text compiles to no statement at all, which is
  // reported as misuse.
  const Case cases[] = {
      {"SELECT a FROM t; SELECT a FROM t", "Multiple statements provided", "Multiple statements provided"},
      {"UPDATE t SET a = 5; DELETE FROM t", "Multiple statements provided", "Multiple statements provided"},
      {"SELECT a FROM t ;  ; -- done\n", "", "Execute returned results - did you mean to call query?"},
      {"SELECT a FROM t WHERE a = ? OR a = :x", "Wrong number of parameters passed to query. Got 0, needed 2",
       "Wrong number of parameters passed to query. Got 0, needed 2"},
      {"SELEC 1", "near \"SELEC\": syntax error", "near \"SELEC\": syntax error"},
      {"SELECT nope FROM t", "no such column: nope", "no such column: nope"},
      {"  -- nothing\n", "bad parameter or other API misuse", "bad parameter or other API misuse"},
      {"CREATE TABLE u(b)", "", "ok"},
  };
  for (const auto& k : cases) {
    auto q = query(c, k.sql);
    EXPECT_EQ(q ? std::string() : q.error(), k.query_reply) << k.sql;
    // The query above has already created table u, so the same text would now fail because the
    // table exists.
    if (std::string(k.sql).rfind("CREATE", 0) == 0) continue;
    EXPECT_EQ(execute(c, k.sql), k.execute_reply) << k.sql;
  }
  auto rows = query(c, "SELECT a FROM t");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->rows, (cell::Rows{{CellValue(std::int64_t{1})}})) << "the refused UPDATE never ran";
}

// The bytes are 61 ff 62: 'a' is accepted at index 0, and ff can start no sequence, hence one bad
// byte at index 1. The index counts within the cell, and the good row read before it is dropped
// with the rest.
TEST_F(Sqlite, InvalidUtf8TextFailsTheWholeQuery) {
  auto c = open();
  auto out = query(c, "SELECT 'ok' UNION ALL SELECT CAST(x'61ff62' AS TEXT)");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "invalid utf-8 sequence of 1 bytes from index 1");
}

// The order matters: the read-only open needs the file to be missing, and the later steps need the
// table and the 7 that the read-write open puts there.
TEST_F(Sqlite, OpenModesAndInitialBatch) {
  const auto path = (dir.path() / "a.db").string();
  auto ro_missing = sqlite_open(path, true, std::nullopt);
  ASSERT_FALSE(ro_missing);
  EXPECT_EQ(ro_missing.error().message(), "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(path)) << "read-only creates nothing";

  // The initial text may hold several statements, unlike the text of query or execute.
  auto rw = sqlite_open(path, false, std::string("CREATE TABLE t(a); INSERT INTO t VALUES (7);"));
  ASSERT_TRUE(rw);
  auto ro = sqlite_open(path, true, std::nullopt);
  ASSERT_TRUE(ro);
  // An INSERT without RETURNING has no result columns, so it passes execute's check up front and
  // fails only when stepped.
  EXPECT_EQ(execute(*ro, "INSERT INTO t VALUES (8)"), "attempt to write a readonly database");
  auto still = query(*ro, "SELECT a FROM t");
  ASSERT_TRUE(still) << "the connection stays usable";
  EXPECT_EQ(still->rows, (cell::Rows{{CellValue(std::int64_t{7})}}));

  // The INSERT has run by the time the SELECT is compiled, so the error reported is the second
  // statement's.
  auto bad = sqlite_open(path, false, std::string("INSERT INTO t VALUES (9); SELECT * FROM missing;"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "no such table: missing");
  // The explicit length 3 keeps the NUL in the string; from the bare literal it would end after
  // "a".
  EXPECT_EQ(sqlite_open(std::string("a\0b", 3), false, std::nullopt).error().kind, DatabaseErrorKind::Engine);
}

// Two writes wait on a lock the test holds itself, and the order of their rows shows the order in
// which they got it.
TEST_F(Sqlite, QueriesOfOneConnectionTakeTurnsInOrder) {
  auto c = open();
  ASSERT_EQ(execute(c, "CREATE TABLE log(n)"), "ok");
  // Hold the lock so both calls queue behind it.
  ASSERT_TRUE(c.mutex().try_lock());
  auto first = runtime::spawn(rt.executor(), exec_text(sqlite_execute(c, "INSERT INTO log VALUES (1)")));
  // Gives the first insert time to join the queue before the second is spawned; nothing signals
  // that it has.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto second = runtime::spawn(rt.executor(), exec_text(sqlite_execute(c, "INSERT INTO log VALUES (2)")));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Must come before the joins, since neither insert can finish while the test holds the lock.
  c.mutex().unlock();
  EXPECT_EQ(first.join().value(), "ok");
  EXPECT_EQ(second.join().value(), "ok");
  // Rowids are handed out in ascending order here, so sorting by them gives the order of
  // insertion.
  auto rows = query(c, "SELECT n FROM log ORDER BY rowid");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->rows, (cell::Rows{{CellValue(std::int64_t{1})}, {CellValue(std::int64_t{2})}}));
}

// Only the first cell of the first row counts: "v1" is returned, and the integer beside it and the
// row below are ignored.
TEST(FirstStringResult, OnlyALeadingTextCell) {
  EXPECT_EQ(first_string_result({{CellValue("v1"), CellValue(std::int64_t{2})}, {CellValue("v2")}}).value(), "v1");
  // The last two start with a Null and an integer, so a number is refused rather than turned into
  // text.
  const cell::Rows failing[] = {{}, {{}}, {{CellValue(cell::Null{})}}, {{CellValue(std::int64_t{1})}}};
  for (const auto& rows : failing)
    EXPECT_EQ(first_string_result(rows).error().message(), "IO error: Received no result of type 'String'");
}
