// The commands that run SQL on the calling window's connection. Each looks
// the connection up (a clone, taken and released under the registry lock),
// runs its dispatcher on the clone and replies; none changes the registry.
#include <app_database/database_commands.hpp>
#include <database/run.hpp>
#include <ipc/packed_reply_writer.hpp>

#include <memory>
#include <optional>

namespace velmorine::app_database {

using database::CommandError;
using ipc::CallInfo;
using ipc::CommandOutcome;

namespace {

ipc::CommandFailure database_failure(database::DatabaseError e) {
  return into_invoke_error(CommandError::from(std::move(e)));
}

// A reply writer as the engine's row sink.
template <class Writer>
class WriterSink final : public database::RowSink {
 public:
  explicit WriterSink(Writer& writer) : writer_(writer) {}
  void add_row(const cell::Row& row) override { writer_.add_row(row); }

 private:
  Writer& writer_;
};

// Each row goes from the engine into the reply as it is converted (while the
// rest still arrive, where the engine reads them one by one), so a large
// result is never held as cells and as reply bytes at once. A row the engine
// cannot convert fails the whole command, and nothing written is sent. The
// reply leaves in the chunks it was packed in, for a channel that sends them
// as they are.
awaitable<CommandOutcome> select_body(std::shared_ptr<DatabaseState> state, CallInfo call, std::string sql) {
  auto conn = co_await state->store.get_connection(call.window_label);
  if (!conn) co_return fail(into_invoke_error(std::move(conn.error())));
  ipc::RowsFirstSelectWriter writer;
  WriterSink sink(writer);
  auto done = co_await database::run_select_into(std::move(*conn), std::move(sql), sink);
  if (!done) co_return fail(database_failure(std::move(done.error())));
  auto packed = writer.finish_chunks();
  if (!packed) co_return ipc::fail_text(packed.error().message());
  co_return ipc::reply_bytes(std::make_unique<ipc::PackedPieces>(std::move(*packed)));
}

awaitable<CommandOutcome> query_body(std::shared_ptr<DatabaseState> state, CallInfo call, std::string sql) {
  auto conn = co_await state->store.get_connection(call.window_label);
  if (!conn) co_return fail(into_invoke_error(std::move(conn.error())));
  ipc::RowsFirstQueryWriter writer;
  WriterSink sink(writer);
  auto end = co_await database::run_query_into(std::move(*conn), std::move(sql), sink);
  if (!end) co_return fail(database_failure(std::move(end.error())));
  auto packed = writer.finish_chunks(end->columns, end->rows_affected, end->duration);
  if (!packed) co_return ipc::fail_text(packed.error().message());
  co_return ipc::reply_bytes(std::make_unique<ipc::PackedPieces>(std::move(*packed)));
}

// Whatever the engine reports (rows, counts) never reaches the page.
awaitable<CommandOutcome> execute_body(std::shared_ptr<DatabaseState> state, CallInfo call, std::string sql) {
  auto conn = co_await state->store.get_connection(call.window_label);
  if (!conn) co_return fail(into_invoke_error(std::move(conn.error())));
  auto done = co_await database::run_execute(std::move(*conn), std::move(sql));
  if (!done) co_return fail(database_failure(std::move(done.error())));
  co_return ipc::reply_null();
}

awaitable<CommandOutcome> transaction_body(std::shared_ptr<DatabaseState> state, CallInfo call,
                                           std::vector<std::string> sqls) {
  auto conn = co_await state->store.get_connection(call.window_label);
  if (!conn) co_return fail(into_invoke_error(std::move(conn.error())));
  auto done = co_await database::run_transaction(std::move(*conn), std::move(sqls));
  if (!done) co_return fail(database_failure(std::move(done.error())));
  co_return ipc::reply_null();
}

}  // namespace

void add_sql_commands(std::vector<ipc::CommandEntry>& table, std::shared_ptr<DatabaseState> state) {
  table.push_back(ipc::async_command(
      "sql_select", [state](CallInfo call, std::string sql) { return select_body(state, std::move(call), std::move(sql)); },
      ipc::text("sql")));
  table.push_back(ipc::async_command(
      "sql_query", [state](CallInfo call, std::string sql) { return query_body(state, std::move(call), std::move(sql)); },
      ipc::text("sql")));
  table.push_back(ipc::async_command(
      "sql_execute",
      [state](CallInfo call, std::string sql) { return execute_body(state, std::move(call), std::move(sql)); },
      ipc::text("sql")));
  table.push_back(ipc::async_command(
      "sql_transaction",
      [state](CallInfo call, std::vector<std::string> sqls) {
        return transaction_body(state, std::move(call), std::move(sqls));
      },
      ipc::texts("sqls")));
}

}  // namespace velmorine::app_database
