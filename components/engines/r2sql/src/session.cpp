// The SQL session of an R2 SQL connection: queries only; whatever would
// change data is refused before any request.
#include <engines/r2sql/r2sql.hpp>

#include <database/output_cursor.hpp>
#include <database/refusals.hpp>

namespace velmorine::engines::r2sql {

namespace {

using database::DatabaseError;
using database::QueryCursor;
using database::RowCursor;

// The engine's error is cut down to its message text here, so both callers below already receive a
// DatabaseError and only pass it on. Arguments are taken by value because the coroutine's frame
// must own them across the suspension.
awaitable<Result<cell::QueryOutput, DatabaseError>> query_output(R2SqlClient client, std::string sql) {
  auto out = co_await r2sql_query(std::move(client), std::move(sql));
  if (!out) co_return fail(DatabaseError::engine(out.error().message()));
  co_return std::move(*out);
}

// Keeps only the rows of the output; column names and types are dropped, and a caller that needs
// them goes through query_rows.
awaitable<Result<RowCursor, DatabaseError>> select_rows(R2SqlClient client, std::string sql) {
  auto out = co_await query_output(std::move(client), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return RowCursor(std::move(out->rows));
}

awaitable<Result<QueryCursor, DatabaseError>> query_rows(R2SqlClient client, std::string sql) {
  auto out = co_await query_output(std::move(client), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return database::query_cursor_of(std::move(*out));
}

// A coroutine, so the refusal arrives as the awaited result, like any other failure, and not as an
// exception at the call.
awaitable<Result<void, DatabaseError>> refused() { co_return fail(database::r2sql_read_only()); }

class Session final : public database::SqlSession {
 public:
  explicit Session(R2SqlClient client) : client_(std::move(client)) {}

  connection_config::ConnectionKind kind() const override { return connection_config::ConnectionKind::R2Sql; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    // The coroutine gets its own copy of the client, and its frame holds no pointer to this
    // session.
    return select_rows(client_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(client_, std::move(sql));
  }
  // The statement is discarded unread, so even an empty one is refused; the two methods below do
  // the same.
  awaitable<Result<void, DatabaseError>> execute(std::string) override { return refused(); }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string>) override { return refused(); }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource) override { return refused(); }

 private:
  R2SqlClient client_;
};

}  // namespace

std::shared_ptr<database::SqlSession> r2sql_session(R2SqlClient client) {
  return std::make_shared<Session>(std::move(client));
}

}  // namespace velmorine::engines::r2sql
