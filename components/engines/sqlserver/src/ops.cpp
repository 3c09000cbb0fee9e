// The operations on a stored connection. Each holds the connection's lock for
// its whole exchange, a reconnect after a broken client included.
#include <engines/sqlserver/sqlserver.hpp>
#include <runtime/ascii_case.hpp>

#include <chrono>
#include <cstdint>
#include <variant>

namespace velmorine::engines::sqlserver {

using tds::TdsError;

namespace {

Result<tds::Response, TdsError> server_checked(Result<tds::Response, TdsError> r) {
  if (r && r->error) return fail(TdsError::from_server(std::move(*r->error)));
  return r;
}

// A client the failure's cause broke (I/O or protocol) is replaced by a fresh
// one; a server's own error leaves it in place. The caller reports `failure`
// either way: a reconnect's own failure would hide what became of the
// statement (a COMMIT whose answer was lost may have committed), and the
// statement is never sent again on the new client.
awaitable<Result<void, TdsError>> reconnect_on_error(SqlServerConnection::State& s, const TdsError& failure) {
  if (!runtime::breaks_connection(failure.cause())) co_return Result<void, TdsError>();
  auto fresh = co_await mssql_open_client(s.settings);
  if (!fresh) co_return fail(std::move(fresh.error()));
  s.client.close();
  s.client = std::move(*fresh);
  co_return Result<void, TdsError>();
}

awaitable<DatabaseError> failed(SqlServerConnection::State& s, TdsError failure) {
  (void)co_await reconnect_on_error(s, failure);
  co_return tds_error(failure);
}

bool begins_with_create_schema(std::string_view sql) { return runtime::ascii_istarts_with(sql, "CREATE SCHEMA"); }

// One text the way sql_execute sends it.
awaitable<Result<void, TdsError>> execute_one(tds::Client& client, std::string sql) {
  if (begins_with_create_schema(sql)) {
    // CREATE SCHEMA must open its batch, so it cannot go through
    // sp_executesql; only what precedes a first result set is examined.
    auto r = server_checked(co_await client.batch(std::move(sql), tds::Keep::UntilFirstResult));
    if (!r) co_return fail(std::move(r.error()));
    co_return Result<void, TdsError>();
  }
  auto r = server_checked(co_await client.execute_sql(std::move(sql)));
  if (!r) co_return fail(std::move(r.error()));
  co_return Result<void, TdsError>();
}

// The session's XACT_ABORT (bit 16384 of @@OPTIONS) comes back as the first
// result, before the transaction's own setting replaces it.
constexpr std::string_view begin_transaction_sql =
    "SELECT CAST(@@OPTIONS & 16384 AS int) AS xact_abort; SET XACT_ABORT ON; BEGIN TRANSACTION;";

// An answer without the number counts as off, the setting of a new session.
bool xact_abort_was_on(const tds::Response& begun) {
  if (begun.results.empty() || begun.results.front().rows.empty() || begun.results.front().rows.front().empty())
    return false;
  const auto& value = begun.results.front().rows.front().front().value;
  if (const auto* n = std::get_if<std::int32_t>(&value)) return *n != 0;
  return false;
}

// "IF @@TRANCOUNT > 0" because XACT_ABORT may have ended the transaction on
// the server already.
constexpr std::string_view rollback_sql = "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION;";

// The texts in order, then COMMIT; after a failing text or commit the
// transaction is rolled back, and a roll-back that fails too is what is
// reported, since the transaction may then still be open. A broken
// connection is not rolled back: the server ends the transaction itself.
awaitable<Result<void, TdsError>> run_and_end(tds::Client& client, std::vector<std::string> sqls) {
  Result<void, TdsError> outcome;
  for (auto& sql : sqls) {
    outcome = co_await execute_one(client, std::move(sql));
    if (!outcome) break;
  }
  if (outcome) {
    auto committed = server_checked(co_await client.batch("COMMIT TRANSACTION;"));
    if (committed) co_return Result<void, TdsError>();
    outcome = fail(std::move(committed.error()));
  }
  if (runtime::breaks_connection(outcome.error().cause())) co_return outcome;
  auto rolled = server_checked(co_await client.batch(std::string(rollback_sql)));
  if (!rolled) co_return fail(std::move(rolled.error()));
  co_return outcome;
}

}  // namespace

awaitable<Result<tds::Client, TdsError>> mssql_open_client(SqlServerSettings settings) {
  auto client = co_await tds::Client::connect(settings.client);
  if (!client) co_return fail(std::move(client.error()));
  if (settings.initial) {
    auto r = server_checked(co_await client->execute_sql(*settings.initial));
    if (!r) {
      client->close();
      co_return fail(std::move(r.error()));
    }
  }
  co_return std::move(*client);
}

awaitable<Result<SqlServerConnection, DatabaseError>> mssql_connect(SqlServerSettings settings) {
  auto client = co_await mssql_open_client(settings);
  if (!client) co_return fail(tds_error(client.error()));
  co_return SqlServerConnection(std::move(*client), std::move(settings));
}

awaitable<Result<cell::QueryOutput, DatabaseError>> mssql_query(SqlServerConnection conn, std::string sql) {
  auto guard = co_await conn.mutex().lock();
  auto& s = conn.locked();
  const auto start = std::chrono::steady_clock::now();
  auto r = server_checked(co_await s.client.batch(std::move(sql)));
  if (!r) co_return fail(co_await failed(s, std::move(r.error())));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  cell::QueryOutput out;
  out.duration = static_cast<std::uint32_t>(elapsed.count());
  if (!r->results.empty()) {
    auto& first = r->results.front();
    for (auto& c : first.columns) out.columns.push_back(cell::QueryColumn{c.name, std::string(tds::type_name(c.type))});
    out.rows = std::move(first.rows);
  }
  co_return out;
}

awaitable<Result<void, DatabaseError>> mssql_execute(SqlServerConnection conn, std::string sql) {
  auto guard = co_await conn.mutex().lock();
  auto& s = conn.locked();
  auto r = co_await execute_one(s.client, std::move(sql));
  if (!r) co_return fail(co_await failed(s, std::move(r.error())));
  co_return Result<void, DatabaseError>();
}

awaitable<Result<void, DatabaseError>> mssql_transaction(SqlServerConnection conn, std::vector<std::string> sqls) {
  auto guard = co_await conn.mutex().lock();
  auto& s = conn.locked();
  // Each text goes on its own, so a trailing comment or a missing
  // terminator in one cannot swallow or merge with the next; XACT_ABORT
  // makes any run-time error end the transaction on the server too. The
  // session's own XACT_ABORT is read first and put back at the end, or the
  // window's later statements would run with it switched on.
  auto begun = server_checked(co_await s.client.batch(std::string(begin_transaction_sql)));
  if (!begun) co_return fail(co_await failed(s, std::move(begun.error())));
  const bool abort_was_on = xact_abort_was_on(*begun);
  auto ran = co_await run_and_end(s.client, std::move(sqls));
  if (!ran && runtime::breaks_connection(ran.error().cause()))
    co_return fail(co_await failed(s, std::move(ran.error())));
  if (!abort_was_on) {
    auto restored = server_checked(co_await s.client.batch("SET XACT_ABORT OFF;"));
    if (!restored && (ran || runtime::breaks_connection(restored.error().cause())))
      co_return fail(co_await failed(s, std::move(restored.error())));
  }
  if (!ran) co_return fail(co_await failed(s, std::move(ran.error())));
  co_return Result<void, DatabaseError>();
}

awaitable<Result<void, DatabaseError>> mssql_batch_insert(SqlServerConnection conn, database::StatementSource statements) {
  SqlServerSettings settings;
  {
    auto guard = co_await conn.mutex().lock();
    settings = conn.locked().settings;
  }
  auto client = co_await mssql_open_client(std::move(settings));
  if (!client) co_return fail(tds_error(client.error()));
  while (auto sql = statements()) {
    auto r = server_checked(co_await client->execute_sql(std::move(*sql)));
    if (!r) {
      client->close();
      co_return fail(tds_error(r.error()));
    }
  }
  client->close();
  co_return Result<void, DatabaseError>();
}

}  // namespace velmorine::engines::sqlserver
