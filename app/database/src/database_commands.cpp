#include <app_database/database_commands.hpp>
#include <connection_config/read.hpp>
#include <json/write.hpp>

namespace velmorine::app_database {

using connection_config::ConnectionConfig;
using ipc::CallInfo;
using ipc::CommandOutcome;

ipc::CommandFailure into_invoke_error(database::CommandError error) { return ipc::failure_text(error.message()); }

namespace {

database::Connector engines_connector(const std::shared_ptr<DatabaseState>& state) {
  return [engines = state->engines, context = state->context](ConnectionConfig c) {
    return engines->connect(std::move(c), context);
  };
}

awaitable<CommandOutcome> connect_body(std::shared_ptr<DatabaseState> state, CallInfo call, ConnectionConfig config) {
  // A configuration that cannot be resolved leaves the window's connection as it was.
  auto resolved = co_await state->resolve(std::move(config));
  if (!resolved)
    co_return fail(into_invoke_error(database::CommandError::secret_resolve(std::move(resolved.error()))));
  database::Connector connector = state->connect ? state->connect : engines_connector(state);
  auto done = co_await state->store.connect(call.window_label, std::move(*resolved), std::move(connector));
  if (!done) co_return fail(into_invoke_error(std::move(done.error())));
  co_return ipc::reply_null();
}

awaitable<CommandOutcome> test_body(std::shared_ptr<DatabaseState> state, ConnectionConfig config) {
  auto resolved = co_await state->resolve(std::move(config));
  if (!resolved)
    co_return fail(into_invoke_error(database::CommandError::secret_resolve(std::move(resolved.error()))));
  auto version = co_await state->engines->test(std::move(*resolved), state->context);
  if (!version) co_return fail(into_invoke_error(database::CommandError::from(std::move(version.error()))));
  if (!*version) co_return ipc::reply_null();
  std::string out;
  json::append_string(out, **version);
  co_return ipc::reply_json(std::move(out));
}

awaitable<CommandOutcome> close_body(std::shared_ptr<DatabaseState> state, CallInfo call) {
  co_await state->store.remove_connection(call.window_label);
  co_return ipc::reply_null();
}

}  // namespace

void add_database_commands(std::vector<ipc::CommandEntry>& table, std::shared_ptr<DatabaseState> state) {
  auto config = [] { return ipc::record("config", &connection_config::connection_config_from_value); };
  table.push_back(ipc::async_command(
      "connect", [state](CallInfo call, ConnectionConfig c) { return connect_body(state, std::move(call), std::move(c)); },
      config()));
  table.push_back(ipc::async_command(
      "test", [state](CallInfo, ConnectionConfig c) { return test_body(state, std::move(c)); }, config()));
  table.push_back(
      ipc::async_command("close", [state](CallInfo call) { return close_body(state, std::move(call)); }));
  add_sql_commands(table, state);
  add_kv_commands(table, state);
}

namespace {

awaitable<Result<ConnectionConfig, std::string>> resolve_with(secret_resolve::ResolveContext context,
                                                              ConnectionConfig config) {
  auto resolved = co_await secret_resolve::resolve_connection_config(std::move(config), context);
  if (!resolved) co_return fail(resolved.error().message());
  co_return std::move(*resolved);
}

}  // namespace

ConfigResolver secret_resolver(secret_resolve::ResolveContext context) {
  return [context](ConnectionConfig config) { return resolve_with(context, std::move(config)); };
}

std::shared_ptr<DatabaseState> make_database_state(asio::thread_pool* blocking_pool) {
  auto s = std::make_shared<DatabaseState>();
  s->resolve = secret_resolver(secret_resolve::ResolveContext{blocking_pool});
  s->context.blocking_pool = blocking_pool;
  return s;
}

}  // namespace velmorine::app_database
