// The commands' road through an engine's SQL session, on a connection to a
// service that really runs SQL: create, insert, a transaction that commits
// and one that fails and must leave nothing applied, query, select, batch
// insert. Header-only: the engine's test executable brings the database
// component.
#pragma once

#include <database/run.hpp>
#include <test_support/run_task.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <test_support/query_output.hpp>

namespace velmorine::test_support {

// Fails if a table t already exists, since the CREATE names no fallback, and leaves its own t
// behind. duplicate_error is compared whole, so it must be the engine's exact message for a
// repeated primary key.
inline void expect_sql_road(database::DatabaseConnection conn, const std::string& duplicate_error) {
  // Turns a result into text, so that a failed comparison prints the database's message and not
  // just false.
  auto ok = [](const Result<void, database::DatabaseError>& r) { return r ? std::string("ok") : r.error().message(); };
  EXPECT_EQ(ok(run_task(database::run_execute(conn, "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB)"))), "ok");
  EXPECT_EQ(ok(run_task(database::run_execute(conn, "INSERT INTO t VALUES (1, 'one', x'0001')"))), "ok");
  EXPECT_EQ(ok(run_task(database::run_transaction(conn, {"INSERT INTO t VALUES (2, 'two', NULL)",
                                                         "INSERT INTO t VALUES (3, 'three', NULL);"}))),
            "ok");
  // The row with id 4 is valid by itself and id 1 is already taken, so only a rollback keeps 4
  // out. The SELECT below proves it by finding just 1, 2 and 3.
  EXPECT_EQ(ok(run_task(database::run_transaction(conn, {"INSERT INTO t VALUES (4, 'four', NULL)",
                                                         "INSERT INTO t VALUES (1, 'again', NULL)"}))),
            duplicate_error);
  auto out = run_task(test_support::query_output(conn, "SELECT id, name, data FROM t ORDER BY id"));
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_EQ(out->columns.size(), 3u);
  EXPECT_EQ(out->columns[1].name, "name");
  using cell::CellValue;
  // Types count as well as values: ids are 64-bit integers, x'0001' is the two bytes 0 and 1, and
  // NULL is a default CellValue.
  EXPECT_EQ(out->rows, (cell::Rows{{CellValue(std::int64_t{1}), CellValue("one"), CellValue(cell::Bytes{0, 1})},
                                   {CellValue(std::int64_t{2}), CellValue("two"), CellValue()},
                                   {CellValue(std::int64_t{3}), CellValue("three"), CellValue()}}));
  // Captured by reference, so the countdown holds even if the callable is copied. It yields ids 52
  // and 51, then nullopt, which ends the batch.
  int left = 2;
  auto statements = [&left]() -> std::optional<std::string> {
    if (left == 0) return std::nullopt;
    return "INSERT INTO t VALUES (" + std::to_string(50 + left--) + ", 'b', NULL)";
  };
  EXPECT_EQ(ok(run_task(database::run_batch_insert(conn, statements))), "ok");
  auto count = run_task(database::run_select(conn, "SELECT COUNT(*) FROM t"));
  ASSERT_TRUE(count) << count.error().message();
  // Three rows from before plus the two of the batch.
  EXPECT_EQ(*count, (cell::Rows{{CellValue(std::int64_t{5})}}));
  auto missing = run_task(test_support::query_output(conn, "SELECT * FROM missing"));
  ASSERT_FALSE(missing);
  // Searched for rather than compared whole, so an engine may put its own prefix around the text.
  EXPECT_NE(missing.error().message().find("no such table: missing"), std::string::npos) << missing.error().message();
}

}  // namespace velmorine::test_support
