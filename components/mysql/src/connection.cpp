#include <mysql/connection.hpp>

#include "server_connection.hpp"

#include <mysql/trim.hpp>
#include <runtime/async_mutex.hpp>
#include <runtime/blocking.hpp>

#include <atomic>
#include <chrono>

namespace velmorine::mysql {

struct MySqlConnection::State {
  runtime::AsyncMutex mutex;
  // Replaced only after a lost connection; used only while `mutex` is held.
  std::unique_ptr<ServerConnection> server;
  std::shared_ptr<const MySqlOptions> options;
  bool manticore = false;
  std::vector<std::shared_ptr<void>> companions;
  // The server's id of `server`, readable without `mutex` (a running
  // statement holds it): what a cancel names. Zero before the first.
  std::atomic<unsigned long> thread_id{0};
  void note_server(std::unique_ptr<ServerConnection> fresh) {
    thread_id = fresh->thread_id();
    server = std::move(fresh);
  }
};

bool MySqlConnection::manticore() const { return state_->manticore; }
void MySqlConnection::keep_alive(std::shared_ptr<void> companion) { state_->companions.push_back(std::move(companion)); }

namespace {

using State = MySqlConnection::State;

MySqlError blocking_failure(const runtime::BlockingError& e) { return MySqlError::other(e.message()); }

// After a failed text: a lost connection is replaced when a new one opens.
// The text's failure stands either way: a reconnect's own failure would hide
// what became of the text (a COMMIT whose answer was lost may have
// committed), and the text is never sent again on the new connection.
// `gone` says the connection was found lost on the way (a ROLLBACK after
// the failure), though the failure itself does not show it.
MySqlError after_failure(State& s, MySqlError failure, bool gone = false) {
  if (!runtime::breaks_connection(failure.cause()) && !gone && !s.server->broken()) return failure;
  if (auto fresh = open_server_connection(*s.options)) s.note_server(std::move(*fresh));
  return failure;
}

using Keep = ServerConnection::Keep;
using Later = ServerConnection::Later;

Result<TextOutput, MySqlError> query_blocking(State& s, const std::string& sql, Keep keep, const RowSinkFn* sink,
                                              Later later) {
  const std::string text = trim_manticore_statement(s.manticore, sql);
  auto out = s.server->run(text, keep, sink, later);
  if (!out) return fail(after_failure(s, std::move(out.error())));
  return out;
}

// ROLLBACK after a failed step; its own failure replaces the step's.
MySqlError rolled_back(ServerConnection& server, MySqlError failure) {
  if (runtime::breaks_connection(failure.cause())) return failure;  // nothing left to roll back on
  if (auto undone = server.run_discard("ROLLBACK"); !undone) return std::move(undone.error());
  return failure;
}

Result<void, MySqlError> transaction_blocking(State& s, const std::vector<std::string>& sqls) {
  ServerConnection& server = *s.server;
  if (auto begun = server.run_discard("START TRANSACTION"); !begun) return fail(after_failure(s, std::move(begun.error())));
  for (const std::string& sql : sqls) {
    const std::string text = trim_manticore_statement(s.manticore, sql);
    if (auto done = server.run_discard(text); !done)
      return fail(after_failure(s, rolled_back(server, std::move(done.error()))));
  }
  if (auto committed = server.run_discard("COMMIT"); !committed) {
    // The COMMIT's failure is the one to report: it says why the work was
    // not kept. The ROLLBACK only tidies up, and its own failure is not shown.
    MySqlError failure = std::move(committed.error());
    bool gone = false;
    if (!runtime::breaks_connection(failure.cause())) {
      auto undone = server.run_discard("ROLLBACK");
      gone = !undone && runtime::breaks_connection(undone.error().cause());
    }
    return fail(after_failure(s, std::move(failure), gone));
  }
  return {};
}

template <class T>
Result<T, MySqlError> flatten(runtime::BlockingResult<Result<T, MySqlError>> r) {
  if (!r) return fail(blocking_failure(r.error()));
  return std::move(*r);
}

// `sink`, for Keep::Sink, is called on the blocking step's thread while
// the caller waits here. A query shows its first result: a later
// statement's refusal is dropped (see Later).
awaitable<Result<TextOutput, MySqlError>> locked_query(std::shared_ptr<State> s, std::string sql,
                                                       Keep keep = Keep::Cells, const RowSinkFn* sink = nullptr,
                                                       Later later = Later::Dropped) {
  auto guard = co_await s->mutex.lock();
  auto step = [s, sql = std::move(sql), keep, sink, later] { return query_blocking(*s, sql, keep, sink, later); };
  auto r = co_await runtime::run_blocking(*s->options->blocking_pool, std::move(step));
  co_return flatten(std::move(r));
}

struct TimedOutput {
  TextOutput out;
  std::uint32_t duration = 0;  // whole milliseconds, the wait for the lock excluded
};

awaitable<Result<TimedOutput, MySqlError>> timed_query(std::shared_ptr<State> s, std::string sql,
                                                       ServerConnection::Keep keep, const RowSinkFn* sink = nullptr) {
  auto guard = co_await s->mutex.lock();
  const auto started = std::chrono::steady_clock::now();
  auto step = [s, sql = std::move(sql), keep, sink] { return query_blocking(*s, sql, keep, sink, Later::Dropped); };
  auto r = co_await runtime::run_blocking(*s->options->blocking_pool, std::move(step));
  auto out = flatten(std::move(r));
  if (!out) co_return fail(std::move(out.error()));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  co_return TimedOutput{std::move(*out), static_cast<std::uint32_t>(elapsed.count())};
}

}  // namespace

awaitable<Result<MySqlConnection, MySqlError>> mysql_connect(MySqlOptions options, bool manticore) {
  if (!options.blocking_pool) co_return fail(MySqlError::other("no blocking pool for the MySQL client"));
  auto state = std::make_shared<State>();
  state->options = std::make_shared<const MySqlOptions>(std::move(options));
  state->manticore = manticore;
  auto step = [opts = state->options] { return open_server_connection(*opts); };
  auto opened = co_await runtime::run_blocking(*state->options->blocking_pool, std::move(step));
  auto server = flatten(std::move(opened));
  if (!server) co_return fail(std::move(server.error()));
  state->note_server(std::move(*server));
  co_return MySqlConnection(std::move(state));
}

awaitable<Result<TextOutput, MySqlError>> mysql_query(MySqlConnection conn, std::string sql) {
  co_return co_await locked_query(conn.state(), std::move(sql));
}

awaitable<Result<cell::Rows, MySqlError>> mysql_select(MySqlConnection conn, std::string sql) {
  auto out = co_await locked_query(conn.state(), std::move(sql));
  if (!out) co_return fail(std::move(out.error()));
  co_return std::move(out->rows);
}

awaitable<Result<cell::QueryOutput, MySqlError>> mysql_run_query(MySqlConnection conn, std::string sql) {
  auto timed = co_await timed_query(conn.state(), std::move(sql), ServerConnection::Keep::Cells);
  if (!timed) co_return fail(std::move(timed.error()));
  co_return cell::QueryOutput{std::move(timed->out.columns), std::move(timed->out.rows), timed->out.affected_rows,
                              timed->duration};
}

awaitable<Result<TextQueryOutput, MySqlError>> mysql_run_text_query(MySqlConnection conn, std::string sql) {
  auto timed = co_await timed_query(conn.state(), std::move(sql), ServerConnection::Keep::Text);
  if (!timed) co_return fail(std::move(timed.error()));
  co_return TextQueryOutput{std::move(timed->out.columns), std::move(timed->out.text_rows), timed->out.affected_rows,
                            timed->duration};
}

awaitable<Result<TextQueryOutput, MySqlError>> mysql_run_query_into(MySqlConnection conn, std::string sql,
                                                                    RowSinkFn sink) {
  auto timed = co_await timed_query(conn.state(), std::move(sql), ServerConnection::Keep::Sink, &sink);
  if (!timed) co_return fail(std::move(timed.error()));
  co_return TextQueryOutput{std::move(timed->out.columns), {}, timed->out.affected_rows, timed->duration};
}

awaitable<Result<void, MySqlError>> mysql_select_into(MySqlConnection conn, std::string sql, RowSinkFn sink) {
  auto out = co_await locked_query(conn.state(), std::move(sql), ServerConnection::Keep::Sink, &sink);
  if (!out) co_return fail(std::move(out.error()));
  co_return Result<void, MySqlError>{};
}

awaitable<Result<void, MySqlError>> mysql_execute(MySqlConnection conn, std::string sql) {
  // Run for its effects: a later statement's failure is the answer.
  auto out = co_await locked_query(conn.state(), std::move(sql), Keep::Cells, nullptr, Later::Reported);
  if (!out) co_return fail(std::move(out.error()));
  co_return Result<void, MySqlError>{};
}

awaitable<Result<void, MySqlError>> mysql_transaction(MySqlConnection conn, std::vector<std::string> sqls) {
  std::shared_ptr<State> s = conn.state();
  auto guard = co_await s->mutex.lock();
  auto step = [s, sqls = std::move(sqls)] { return transaction_blocking(*s, sqls); };
  auto r = co_await runtime::run_blocking(*s->options->blocking_pool, std::move(step));
  co_return flatten(std::move(r));
}

MySqlBatchSession::MySqlBatchSession(std::shared_ptr<ServerConnection> server, asio::thread_pool* pool, bool manticore)
    : server_(std::move(server)), pool_(pool), manticore_(manticore), no_backslash_escapes_(server_->no_backslash_escapes()) {}

awaitable<Result<void, MySqlError>> MySqlBatchSession::run(std::string sql) {
  auto step = [server = server_, text = trim_manticore_statement(manticore_, std::move(sql))] {
    return server->run_discard(text);
  };
  auto r = co_await runtime::run_blocking(*pool_, std::move(step));
  co_return flatten(std::move(r));
}

awaitable<Result<MySqlBatchSession, MySqlError>> mysql_batch_session(MySqlConnection conn) {
  std::shared_ptr<State> s = conn.state();
  std::shared_ptr<const MySqlOptions> options;
  bool manticore;
  {
    auto guard = co_await s->mutex.lock();
    options = s->options;
    manticore = s->manticore;
  }
  auto step = [options] { return open_server_connection(*options); };
  auto opened = co_await runtime::run_blocking(*options->blocking_pool, std::move(step));
  auto server = flatten(std::move(opened));
  if (!server) co_return fail(std::move(server.error()));
  co_return MySqlBatchSession(std::shared_ptr<ServerConnection>(std::move(*server)), options->blocking_pool, manticore);
}

namespace {

void kill_query_blocking(const MySqlOptions& options, unsigned long id) {
  auto side = open_server_connection(options);
  // The statement's own failure is what its command reports.
  if (side) (void)(*side)->run_discard("KILL QUERY " + std::to_string(id));
}

awaitable<void> run_step(asio::thread_pool* pool, std::function<void()> step) {
  if (step) (void)co_await runtime::run_blocking(*pool, std::move(step));
}

}  // namespace

awaitable<void> mysql_cancel_running(MySqlConnection conn) {
  const std::shared_ptr<State>& s = conn.state();
  const unsigned long id = s->thread_id.load();
  std::function<void()> step;
  if (!s->manticore && id != 0) step = [options = s->options, id] { kill_query_blocking(*options, id); };
  return run_step(s->options->blocking_pool, std::move(step));
}

}  // namespace velmorine::mysql
