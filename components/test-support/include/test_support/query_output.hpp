// The whole answer of a query as `sql_query` gets it: the rows handed to a
// sink as the engine produces them, then the columns, count and duration.
// Header-only: the engine's test executable brings the database component.
#pragma once

#include <cell/query_output.hpp>
#include <database/run.hpp>

#include <string>

namespace velmorine::test_support {

struct CollectedRows final : database::RowSink {
  cell::Rows rows;
  void add_row(const cell::Row& row) override { rows.push_back(row); }
};

inline awaitable<Result<cell::QueryOutput, database::DatabaseError>> query_output(database::DatabaseConnection conn,
                                                                                   std::string sql) {
  CollectedRows sink;
  auto end = co_await database::run_query_into(std::move(conn), std::move(sql), sink);
  if (!end) co_return fail(std::move(end.error()));
  co_return cell::QueryOutput{std::move(end->columns), std::move(sink.rows), end->rows_affected, end->duration};
}

}  // namespace velmorine::test_support
