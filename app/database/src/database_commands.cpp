/*
 * Implements the connect, test and close commands and builds the shared state they run on. Connect
 * and test first resolve the secret references in the configuration. Connect then hands a ticket
 * and a connector to the store, which keeps the connection under the window's label; test opens a
 * throw-away connection under a time limit and never touches the store. Errors from either step
 * become the failure reply through into_invoke_error.
 */
#include <app_database/database_commands.hpp>
#include <connection_config/read.hpp>
#include <json/write.hpp>
#include <runtime/channel.hpp>

#include <exception>

namespace velmorine::app_database {

using connection_config::ConnectionConfig;
using ipc::CallInfo;
using ipc::CommandOutcome;

ipc::CommandFailure into_invoke_error(database::CommandError error) { return ipc::failure_text(error.message()); }

namespace {

// The connector takes copies of the engine pointer and the context, so it does not depend on the
// state once made.
database::Connector engines_connector(const std::shared_ptr<DatabaseState>& state) {
  return [engines = state->engines, context = state->context](ConnectionConfig c,
                                                               std::shared_ptr<runtime::AbortSignal> abort) {
    // The captured context is const and shared by repeated calls, so each connection puts its own
    // abort signal into a fresh copy.
    auto with_abort = context;
    with_abort.abort = std::move(abort);
    return engines->connect(std::move(c), with_abort);
  };
}

// State, ticket and configuration are taken by value because the coroutine suspends and must own
// what it uses afterwards.
awaitable<CommandOutcome> connect_body(std::shared_ptr<DatabaseState> state, database::ConnectTicket ticket,
                                       ConnectionConfig config) {
  // A configuration that cannot be resolved leaves the window's connection
  // as it was; a close of the window meanwhile still wins.
  auto resolved = co_await state->resolve(std::move(config));
  if (!resolved) {
    if (ticket.cancelled()) co_return fail(into_invoke_error(database::CommandError::cancelled()));
    co_return fail(into_invoke_error(database::CommandError::secret_resolve(std::move(resolved.error()))));
  }
  database::Connector connector = state->connect ? state->connect : engines_connector(state);
  auto done = co_await state->store.connect(std::move(ticket), std::move(*resolved), std::move(connector));
  if (!done) co_return fail(into_invoke_error(std::move(done.error())));
  co_return ipc::reply_null();
}

// The call is announced to the registry as the shell hands it over, on the
// shell's thread and before its task starts: a close of the window handled
// after this moment cancels it, however late the task gets to run.
ipc::CommandEntry connect_command(std::shared_ptr<DatabaseState> state) {
  ipc::CommandEntry entry{"connect", ipc::CommandMode::Async, {}, {}};
  entry.start_async = [state](asio::any_io_executor executor, ipc::Invocation invocation) {
    auto ticket = state->store.announce_connect(invocation.call().window_label);
    // The command is built anew for each call because its handler carries that call's ticket. It
    // reads the arguments and runs the body as an ordinary async command would.
    auto call = ipc::async_command(
        "connect",
        [state, ticket](CallInfo, ConnectionConfig c) { return connect_body(state, ticket, std::move(c)); },
        ipc::record("config", &connection_config::connection_config_from_value));
    call.start_async(std::move(executor), std::move(invocation));
  };
  return entry;
}

using TestResult = Result<std::optional<std::string>, database::DatabaseError>;

// Parameters are held by value in the coroutine's frame: after a timeout this keeps running while
// bounded_test has already returned.
awaitable<TestResult> run_engine_test(const database::EngineRegistry* engines, ConnectionConfig config,
                                      database::EngineContext context) {
  co_return co_await engines->test(std::move(config), std::move(context));
}

// Whole seconds are shown as seconds, anything else as milliseconds: 360000 gives "360 s" and 1500
// gives "1500 ms".
std::string shown_limit(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The engine's test within the state's bound. Past it the test's
// connection is ended through its abort signal (every transport it opened,
// and any it would open) and the answer goes at once, without waiting for
// an engine step that cannot be interrupted to notice.
awaitable<TestResult> bounded_test(std::shared_ptr<DatabaseState> state, ConnectionConfig config) {
  auto abort = std::make_shared<runtime::AbortSignal>();
  // A copy, so that the abort signal belongs to this test alone and firing it leaves other
  // connections untouched.
  database::EngineContext context = state->context;
  context.abort = abort;
  // Shared with the completion handler, which may send its result after the time limit, when this
  // coroutine no longer exists.
  auto done = std::make_shared<runtime::Channel<TestResult>>();
  auto executor = co_await asio::this_coro::executor;
  asio::co_spawn(executor, run_engine_test(state->engines, std::move(config), std::move(context)),
                 [done](std::exception_ptr e, TestResult r) {
                   // An exception from the engine is turned into an ordinary error here, so the
                   // waiting side receives an answer instead of running into the time limit.
                   if (e) r = fail(database::DatabaseError::engine("the connection test stopped unexpectedly"));
                   done->send(std::move(r));
                 });
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(executor);
  timer.expires_after(state->test_limit);
  // The first of the two to finish decides, and the other wait is cancelled. Index 0 is the
  // engine's result, index 1 the timer. Cancelling the receive does not stop the engine's test,
  // which is why the signal is fired below.
  auto raced = co_await (done->receive() || timer.async_wait(asio::use_awaitable));
  if (raced.index() == 0 && std::get<0>(raced)) co_return std::move(*std::get<0>(raced));
  abort->fire();
  co_return fail(database::DatabaseError::io("the connection test did not complete within " +
                                                 shown_limit(state->test_limit),
                                             runtime::FailureCause::Timeout));
}

awaitable<CommandOutcome> test_body(std::shared_ptr<DatabaseState> state, ConnectionConfig config) {
  auto resolved = co_await state->resolve(std::move(config));
  if (!resolved)
    co_return fail(into_invoke_error(database::CommandError::secret_resolve(std::move(resolved.error()))));
  auto version = co_await bounded_test(state, std::move(*resolved));
  if (!version) co_return fail(into_invoke_error(database::CommandError::from(std::move(version.error()))));
  // An engine without a version text is still a successful test and answers null; otherwise the
  // text is written as an escaped JSON string.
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
  table.push_back(connect_command(state));
  table.push_back(ipc::async_command(
      "test", [state](CallInfo, ConnectionConfig c) { return test_body(state, std::move(c)); }, config()));
  table.push_back(
      ipc::async_command("close", [state](CallInfo call) { return close_body(state, std::move(call)); }));
  add_sql_commands(table, state);
  add_kv_commands(table, state);
}

namespace {

// A plain function rather than a coroutine lambda: the context is copied into the coroutine's
// frame, so it stays valid across suspension even if the resolver that was called is gone by then.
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
  // The pool is borrowed as a plain pointer, here and in the resolver, so it must outlive the
  // state. The connect member stays empty, which makes connect_body use the engines.
  s->context.blocking_pool = blocking_pool;
  return s;
}

}  // namespace velmorine::app_database
