// The default way of handing a result's rows to a sink: the engine's own
// select or query, then its cursor drained in order.
#include <database/run.hpp>
#include <database/session.hpp>

namespace velmorine::database {

awaitable<Result<void, DatabaseError>> SqlSession::select_into(std::string sql, RowSink& sink) {
  auto rows = co_await select(std::move(sql));
  if (!rows) co_return fail(std::move(rows.error()));
  co_return drain_into(*rows, sink);
}

awaitable<Result<QueryEnd, DatabaseError>> SqlSession::query_into(std::string sql, RowSink& sink) {
  auto output = co_await query(std::move(sql));
  if (!output) co_return fail(std::move(output.error()));
  if (auto drained = drain_into(output->rows, sink); !drained) co_return fail(std::move(drained.error()));
  co_return QueryEnd{std::move(output->columns), output->rows_affected, output->duration};
}

}  // namespace velmorine::database
