// The SQL session of a Workers Analytics Engine connection: queries only;
// whatever would change data is refused before any request.
#include <engines/workers_analytics_engine/workers_analytics_engine.hpp>

#include <database/output_cursor.hpp>
#include <database/refusals.hpp>

namespace velmorine::engines::workers_analytics_engine {

namespace {

using database::DatabaseError;
using database::QueryCursor;
using database::RowCursor;

// Shared by both kinds of read. The client's error is reduced to its message inside a
// DatabaseError, and the arguments are taken by value so that the coroutine owns them while it is
// suspended.
awaitable<Result<cell::QueryOutput, DatabaseError>> query_output(WorkersAnalyticsEngineClient client, std::string sql) {
  auto out = co_await workers_analytics_engine_query(std::move(client), std::move(sql));
  if (!out) co_return fail(DatabaseError::engine(out.error().message()));
  co_return std::move(*out);
}

awaitable<Result<RowCursor, DatabaseError>> select_rows(WorkersAnalyticsEngineClient client, std::string sql) {
  auto out = co_await query_output(std::move(client), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  // The whole reply has been read by now, so a failed request or a bad row shows up here and not
  // midway through the cursor. Column names, types and duration are dropped.
  co_return RowCursor(std::move(out->rows));
}

awaitable<Result<QueryCursor, DatabaseError>> query_rows(WorkersAnalyticsEngineClient client, std::string sql) {
  auto out = co_await query_output(std::move(client), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  // Unlike select_rows, this hands over the whole output, columns included.
  co_return database::query_cursor_of(std::move(*out));
}

// The one answer of the overrides that would change data. It awaits nothing and has no client to
// send with.
awaitable<Result<void, DatabaseError>> refused() { co_return fail(database::workers_analytics_engine_read_only()); }

class Session final : public database::SqlSession {
 public:
  explicit Session(WorkersAnalyticsEngineClient client) : client_(std::move(client)) {}

  connection_config::ConnectionKind kind() const override {
    return connection_config::ConnectionKind::WorkersAnalyticsEngine;
  }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    // client_ is copied into the coroutine's arguments, so a read under way does not depend on the
    // session staying alive.
    return select_rows(client_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(client_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string) override { return refused(); }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string>) override { return refused(); }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource) override { return refused(); }

 private:
  WorkersAnalyticsEngineClient client_;
};

}  // namespace

// The class is local to this file; callers hold it through the SqlSession interface.
std::shared_ptr<database::SqlSession> analytics_session(WorkersAnalyticsEngineClient client) {
  return std::make_shared<Session>(std::move(client));
}

}  // namespace velmorine::engines::workers_analytics_engine
