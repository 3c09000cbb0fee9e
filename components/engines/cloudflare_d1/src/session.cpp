// The SQL session of a D1 connection: no lock, every call one request on a
// copy of the client. A transaction is one request, which D1 applies as a
// whole or not at all, never statement by statement.
#include <engines/cloudflare_d1/cloudflare_d1.hpp>

#include <database/output_cursor.hpp>

namespace velmorine::engines::cloudflare_d1 {

namespace {

using database::DatabaseError;
using database::QueryCursor;
using database::RowCursor;

// Fits the D1 client's coroutines to the database::SqlSession interface. Each Session override
// that takes SQL hands a copy of its client to a free coroutine above it, which awaits the
// matching client call and turns a failure into an engine error carrying the same message text.
// The coroutines take their arguments by value, so a running one owns its client and SQL and never
// reaches back into the Session.
DatabaseError engine_error(const CloudflareD1Error& e) { return DatabaseError::engine(e.message()); }

awaitable<Result<RowCursor, DatabaseError>> select_rows(CloudflareD1Client client, std::string sql) {
  auto out = co_await d1_query_rows(std::move(client), std::move(sql));
  if (!out) co_return fail(engine_error(out.error()));
  // Only the rows go on; the column names, affected count and duration are dropped here.
  co_return RowCursor(std::move(out->rows));
}

awaitable<Result<QueryCursor, DatabaseError>> query_rows(CloudflareD1Client client, std::string sql) {
  auto out = co_await d1_query_rows(std::move(client), std::move(sql));
  if (!out) co_return fail(engine_error(out.error()));
  co_return database::query_cursor_of(std::move(*out));
}

awaitable<Result<void, DatabaseError>> execute_text(CloudflareD1Client client, std::string sql) {
  auto done = co_await d1_execute(std::move(client), std::move(sql));
  if (!done) co_return fail(engine_error(done.error()));
  co_return Result<void, DatabaseError>();
}

awaitable<Result<void, DatabaseError>> run_transaction(CloudflareD1Client client, std::vector<std::string> sqls) {
  // The whole list goes out in one call, so there is no BEGIN or COMMIT to pair and nothing to
  // roll back on failure.
  auto done = co_await d1_batch(std::move(client), std::move(sqls));
  if (!done) co_return fail(engine_error(done.error()));
  co_return Result<void, DatabaseError>();
}

// Unlike a transaction, this sends one request for each statement and is not atomic. If the second
// of three fails, the first stays applied and the third is never pulled from the source.
awaitable<Result<void, DatabaseError>> run_batch_insert(CloudflareD1Client client, database::StatementSource statements) {
  // A source with nothing to give ends the loop at once and counts as success, with no request
  // sent.
  while (auto sql = statements()) {
    // The client is copied here, not moved, because the next pass needs it again.
    auto done = co_await d1_execute(client, std::move(*sql));
    if (!done) co_return fail(engine_error(done.error()));
  }
  co_return Result<void, DatabaseError>();
}

class Session final : public database::SqlSession {
 public:
  explicit Session(CloudflareD1Client client) : client_(std::move(client)) {}

  connection_config::ConnectionKind kind() const override { return connection_config::ConnectionKind::CloudflareD1; }
  awaitable<Result<RowCursor, DatabaseError>> select(std::string sql) override {
    // This is a plain function, not a coroutine: client_ is copied during the call, before the
    // awaitable is returned.
    return select_rows(client_, std::move(sql));
  }
  awaitable<Result<QueryCursor, DatabaseError>> query(std::string sql) override {
    return query_rows(client_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> execute(std::string sql) override {
    return execute_text(client_, std::move(sql));
  }
  awaitable<Result<void, DatabaseError>> transaction(std::vector<std::string> sqls) override {
    return run_transaction(client_, std::move(sqls));
  }
  awaitable<Result<void, DatabaseError>> batch_insert(database::StatementSource statements) override {
    return run_batch_insert(client_, std::move(statements));
  }

 private:
  CloudflareD1Client client_;
};

}  // namespace

std::shared_ptr<database::SqlSession> d1_session(CloudflareD1Client client) {
  return std::make_shared<Session>(std::move(client));
}

}  // namespace velmorine::engines::cloudflare_d1
