/*
 * Turns a backup configuration into a command ready to start: the program, its arguments, its
 * environment and the checks its dump needs. prepare_backup drives the steps in a fixed order, and
 * a failure ends it with a message: a database file is inspected, secrets are resolved, an SSH
 * proxy is replaced by a forward, and then the arguments are built. The steps share one config,
 * which server_fields exposes through pointers so that PostgreSQL, MySQL and Redis take the same
 * path. Arguments must come last because the forward rewrites the host and port they are built
 * from.
 */
#include <backup/run.hpp>

#include <backup/command_line.hpp>
#include <backup/database_file.hpp>
#include <secret_resolve/connection_resolve.hpp>

#include <utility>

namespace velmorine::backup {

namespace {

using Prepared = Result<PreparedBackup, std::string>;

// The fields a networked tool's run changes: password, host, port, proxy.
struct ServerFields {
  std::string* host = nullptr;
  std::string* port = nullptr;
  std::optional<connection_config::ProxyConfig>* proxy = nullptr;
  std::string* password = nullptr;  // none when the record holds no password
  const char* password_variable = nullptr;
};

// The pointers reach into config, so it must stay in place while they are used. SQLite and DuckDB
// match no branch and leave every pointer null, which makes prepare_backup skip the secret and
// forward steps.
ServerFields server_fields(BackupConfig& config) {
  ServerFields f;
  if (auto* pg = std::get_if<PostgresBackupConfig>(&config)) {
    f = {&pg->host, &pg->port, &pg->proxy, &pg->password, "PGPASSWORD"};
  } else if (auto* my = std::get_if<MySqlBackupConfig>(&config)) {
    f = {&my->host, &my->port, &my->proxy, my->password ? &*my->password : nullptr, "MYSQL_PWD"};
  } else if (auto* rd = std::get_if<RedisBackupConfig>(&config)) {
    f = {&rd->host, &rd->port, &rd->proxy, rd->password ? &*rd->password : nullptr, "REDISCLI_AUTH"};
  }
  return f;
}

// sqlite3 and duckdb report a file that is no database, and other errors met
// while dumping, inside the dump and exit with 0: the file is looked at
// before the start, and the dump after it.
Result<DumpCheck, std::string> file_dump_check(const BackupConfig& config) {
  const std::string* path = nullptr;
  DatabaseFileKind kind = DatabaseFileKind::Sqlite;
  if (auto* sq = std::get_if<SqliteBackupConfig>(&config)) {
    path = &sq->database_path;
  } else if (auto* duck = std::get_if<DuckDbBackupConfig>(&config)) {
    path = &duck->database_path;
    kind = DatabaseFileKind::DuckDb;
  } else {
    return DumpCheck{};
  }
  auto file = check_database_file(*path, kind);
  if (!file) return fail(std::move(file.error()));
  return DumpCheck{.error_lines_fail = true, .frame_only_is_empty = true};
}

}  // namespace

// Digits with one optional leading plus: "+5432" gives 5432 and "0" is accepted, while "", "+",
// "-1" and "65536" give no value.
std::optional<std::uint16_t> parse_forward_port(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so value is at most 65535 before the next multiplication and
    // cannot overflow 32 bits however long the text is.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

awaitable<Result<BackupForward, std::string>> backup_tunnel_target(std::string host, std::string port,
                                                                   connection_config::SshProxyConfig proxy) {
  auto number = parse_forward_port(port);
  if (!number) co_return fail(std::string(invalid_port_text));
  proxy::TunnelTarget target{std::move(host), std::move(proxy), *number};
  auto bound = co_await proxy::bind_tunnel_listener(std::move(target));
  if (!bound) co_return fail(bound.error().message());
  BackupForward forward;
  forward.host = bound->first.address().to_string();
  forward.port = std::to_string(bound->first.port());
  forward.stop = std::move(bound->second);
  co_return forward;
}

awaitable<Prepared> prepare_backup(BackupConfig config, secret_resolve::ResolveContext context) {
  // config is a by-value parameter and so lives in the coroutine frame, which keeps these pointers
  // valid across each co_await.
  ServerFields fields = server_fields(config);
  PreparedBackup prepared;

  auto check = file_dump_check(config);
  if (!check) co_return fail(std::move(check.error()));
  prepared.command.check = *check;

  // 1. Secrets: the password first, then the proxy's own.
  if (fields.password) {
    auto secret = co_await secret_resolve::resolve_secret_reference(*fields.password, context);
    if (!secret) co_return fail(secret.error().message());
    *fields.password = std::move(*secret);
  }
  if (fields.proxy && *fields.proxy) {
    auto resolved = co_await secret_resolve::resolve_proxy_secrets(std::move(**fields.proxy), context);
    if (!resolved) co_return fail(resolved.error().message());
    **fields.proxy = std::move(*resolved);
  }

  // 2. The forward: the tool talks to it instead of the server.
  if (fields.proxy && *fields.proxy) {
    auto ssh = std::get<connection_config::SshProxyConfig>(std::move(**fields.proxy));
    // The moved-from optional still counts as set; clearing it leaves a configuration that
    // connects directly, to the forward.
    fields.proxy->reset();
    auto forward = co_await backup_tunnel_target(*fields.host, *fields.port, std::move(ssh));
    if (!forward) co_return fail(std::move(forward.error()));
    *fields.host = std::move(forward->host);
    *fields.port = std::move(forward->port);
    prepared.forward.emplace(std::move(forward->stop));
  }

  // 3.-5. Program, arguments, password variable.
  prepared.command.program = backup_program(config);
  auto args = backup_args(config);
  if (!args) co_return fail(std::move(args.error()));
  prepared.command.args = std::move(*args);
  // Read after resolving, so the variable carries the secret itself and not the reference.
  if (fields.password) prepared.command.environment.emplace_back(fields.password_variable, *fields.password);
  co_return prepared;
}

}  // namespace velmorine::backup
