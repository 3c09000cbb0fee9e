// The operations on a stored connection. Each holds the connection's lock for
// its whole exchange, a reconnect after a broken client included.
#include <engines/sqlserver/sqlserver.hpp>

#include <chrono>
#include <cctype>

namespace velmorine::engines::sqlserver {

using tds::TdsError;

namespace {

Result<tds::Response, TdsError> server_checked(Result<tds::Response, TdsError> r) {
  if (r && r->error) return fail(TdsError::from_server(std::move(*r->error)));
  return r;
}

// A broken client (I/O or protocol failure) is replaced by a fresh one; a
// server's own error leaves it in place. The caller reports `failure` when
// this succeeds, and this call's error when it does not.
awaitable<Result<void, TdsError>> reconnect_on_error(SqlServerConnection::State& s, const TdsError& failure) {
  if (!failure.breaks_connection()) co_return Result<void, TdsError>();
  auto fresh = co_await mssql_open_client(s.settings);
  if (!fresh) co_return fail(std::move(fresh.error()));
  s.client.close();
  s.client = std::move(*fresh);
  co_return Result<void, TdsError>();
}

awaitable<DatabaseError> failed(SqlServerConnection::State& s, TdsError failure) {
  auto reopened = co_await reconnect_on_error(s, failure);
  co_return tds_error(reopened ? failure : reopened.error());
}

bool begins_with_create_schema(std::string_view sql) {
  constexpr std::string_view head = "CREATE SCHEMA";
  if (sql.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(sql[i])) != head[i]) return false;
  return true;
}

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
  // makes any run-time error end the transaction on the server too.
  auto begun = server_checked(co_await s.client.batch("SET XACT_ABORT ON; BEGIN TRANSACTION;"));
  if (!begun) co_return fail(co_await failed(s, std::move(begun.error())));
  for (auto& sql : sqls) {
    auto r = co_await execute_one(s.client, std::move(sql));
    if (!r) {
      if (!r.error().breaks_connection()) {
        auto rolled = co_await s.client.batch("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION;");
        if (!rolled) co_return fail(co_await failed(s, std::move(rolled.error())));
      }
      co_return fail(co_await failed(s, std::move(r.error())));
    }
  }
  auto committed = server_checked(co_await s.client.batch("COMMIT TRANSACTION;"));
  if (!committed) {
    if (!committed.error().breaks_connection()) {
      auto rolled = co_await s.client.batch("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION;");
      if (!rolled) co_return fail(co_await failed(s, std::move(rolled.error())));
    }
    co_return fail(co_await failed(s, std::move(committed.error())));
  }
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
