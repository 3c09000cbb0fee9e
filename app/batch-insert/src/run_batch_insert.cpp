#include <app_batch_insert/run_batch_insert.hpp>

#include <database/sqlite.hpp>

namespace velmorine::app_batch_insert {
namespace {

// One statement after another on the shared connection; each is generated
// only after the previous one ran.
awaitable<Result<void, database::DatabaseError>> run_on_sqlite(database::SqliteConnection conn,
                                                               batch_insert::InsertBatches batches) {
  for (;;) {
    auto statement = batches.next_statement();
    if (!statement) co_return Result<void, database::DatabaseError>{};
    std::string sql = std::move(*statement);
    auto done = co_await database::sqlite_execute(conn, std::move(sql));
    if (!done) co_return fail(std::move(done.error()));
  }
}

}  // namespace

batch_insert::LiteralStyle literal_style_of(const database::DatabaseConnection& connection) {
  // Every engine the connection can hold so far quotes the standard way.
  (void)connection;
  return batch_insert::LiteralStyle::Standard;
}

awaitable<Result<void, database::DatabaseError>> run_batch_insert(database::DatabaseConnection connection,
                                                                  batch_insert::InsertBatches batches) {
  // Engines whose batch step is not written yet refuse before any statement
  // runs, rather than sending them down another engine's path.
  auto* sqlite = std::get_if<database::SqliteConnection>(&connection.engine);
  if (!sqlite)
    co_return fail(database::DatabaseError::driver("Test data insertion is not available yet for this connection."));
  database::SqliteConnection conn = *sqlite;
  auto done = co_await run_on_sqlite(std::move(conn), std::move(batches));
  co_return done;
}

}  // namespace velmorine::app_batch_insert
