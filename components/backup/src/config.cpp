// The tool options of each dump tool as typed JSON records, and the backup
// configuration built from them and the connection's own record.
#include <backup/config.hpp>

#include <connection_config/json_schema.hpp>
#include <connection_config/kinds.hpp>
#include <json/typed.hpp>

namespace velmorine::backup {

namespace {

struct SqliteToolOptions {
  std::string sqlite3_path;
  std::vector<std::string> tables;
};

struct DuckDbToolOptions {
  std::string duckdb_path;
  std::vector<std::string> tables;
};

struct PostgresToolOptions {
  std::string pg_dump_path;
  std::string database;
  PostgresBackupFormat format = PostgresBackupFormat::Plain;
  PostgresBackupStatement statement = PostgresBackupStatement::Copy;
  std::vector<std::string> schemas, exclude_schemas, tables, exclude_tables, flags;
  std::string custom;
};

struct MySqlToolOptions {
  std::string mysqldump_path;
  std::vector<std::string> databases, tables, ignore_tables, flags;
  std::string custom;
};

struct RedisToolOptions {
  std::string redis_cli_path;
};

}  // namespace

}  // namespace velmorine::backup

namespace bk = ::velmorine::backup;

namespace velmorine::json {

template <>
struct Schema<bk::SqliteToolOptions> : Record<bk::SqliteToolOptions> {
  using T = bk::SqliteToolOptions;
  static constexpr std::string_view name = "SqliteToolOptions";
  static constexpr auto fields = std::tuple{field("sqlite3_path", &T::sqlite3_path), field("tables", &T::tables)};
};

template <>
struct Schema<bk::DuckDbToolOptions> : Record<bk::DuckDbToolOptions> {
  using T = bk::DuckDbToolOptions;
  static constexpr std::string_view name = "DuckDbToolOptions";
  static constexpr auto fields = std::tuple{field("duckdb_path", &T::duckdb_path), field("tables", &T::tables)};
};

template <>
struct Schema<bk::PostgresBackupFormat> : PlainEnum<bk::PostgresBackupFormat> {
  using E = bk::PostgresBackupFormat;
  static constexpr Name<E> names[] = {{"Plain", E::Plain}, {"Custom", E::Custom}, {"Tar", E::Tar}};
};

template <>
struct Schema<bk::PostgresBackupStatement> : PlainEnum<bk::PostgresBackupStatement> {
  using E = bk::PostgresBackupStatement;
  static constexpr Name<E> names[] = {{"Copy", E::Copy}, {"Insert", E::Insert}, {"Column Insert", E::ColumnInsert}};
};

template <>
struct Schema<bk::PostgresToolOptions> : Record<bk::PostgresToolOptions> {
  using T = bk::PostgresToolOptions;
  static constexpr std::string_view name = "PostgresToolOptions";
  static constexpr auto fields = std::tuple{
      field("pg_dump_path", &T::pg_dump_path), field("database", &T::database),
      field("format", &T::format), field("statement", &T::statement),
      field("schemas", &T::schemas), field("exclude_schemas", &T::exclude_schemas),
      field("tables", &T::tables), field("exclude_tables", &T::exclude_tables),
      field("flags", &T::flags), field("custom", &T::custom)};
};

template <>
struct Schema<bk::MySqlToolOptions> : Record<bk::MySqlToolOptions> {
  using T = bk::MySqlToolOptions;
  static constexpr std::string_view name = "MySqlToolOptions";
  static constexpr auto fields = std::tuple{
      field("mysqldump_path", &T::mysqldump_path), field("databases", &T::databases),
      field("tables", &T::tables), field("ignore_tables", &T::ignore_tables),
      field("flags", &T::flags), field("custom", &T::custom)};
};

template <>
struct Schema<bk::RedisToolOptions> : Record<bk::RedisToolOptions> {
  using T = bk::RedisToolOptions;
  static constexpr std::string_view name = "RedisToolOptions";
  static constexpr auto fields = std::tuple{field("redis_cli_path", &T::redis_cli_path)};
};

}  // namespace velmorine::json

namespace velmorine::backup {

namespace {

namespace cc = connection_config;
using Built = Result<BackupConfig, BackupConfigError>;

template <class T>
Result<T, BackupConfigError> read_options(const json::Value& options) {
  auto read = json::from_value<T>(options);
  if (!read) return fail(BackupConfigError{BackupConfigError::Kind::Options, read.error().message()});
  return std::move(*read);
}

std::string host_of(const std::optional<std::string>& host) {
  return host && !host->empty() ? *host : std::string("localhost");
}

std::string port_of(const cc::Port& port, cc::ConnectionKind kind) {
  auto number = port ? port : cc::default_port(kind);
  return number ? std::to_string(*number) : std::string();
}

Built sqlite(const cc::SqliteConfig& c, const json::Value& options) {
  auto o = read_options<SqliteToolOptions>(options);
  if (!o) return fail(std::move(o.error()));
  return SqliteBackupConfig{std::move(o->sqlite3_path), c.path, std::move(o->tables)};
}

Built duckdb(const cc::DuckDbConfig& c, const json::Value& options) {
  auto o = read_options<DuckDbToolOptions>(options);
  if (!o) return fail(std::move(o.error()));
  return DuckDbBackupConfig{std::move(o->duckdb_path), c.path, std::move(o->tables)};
}

Built postgres(const cc::PostgresConfig& c, const json::Value& options) {
  auto o = read_options<PostgresToolOptions>(options);
  if (!o) return fail(std::move(o.error()));
  PostgresBackupConfig b;
  b.pg_dump_path = std::move(o->pg_dump_path);
  b.host = host_of(c.host);
  b.port = port_of(c.port, cc::ConnectionKind::PostgreSQL);
  b.username = c.user;
  b.password = c.password;
  b.database = std::move(o->database);
  b.format = o->format;
  b.statement = o->statement;
  b.schemas = std::move(o->schemas);
  b.exclude_schemas = std::move(o->exclude_schemas);
  b.tables = std::move(o->tables);
  b.exclude_tables = std::move(o->exclude_tables);
  b.flags = std::move(o->flags);
  b.custom = std::move(o->custom);
  b.proxy = c.proxy;
  return b;
}

Built mysql(const cc::MySqlConfig& c, const json::Value& options) {
  auto o = read_options<MySqlToolOptions>(options);
  if (!o) return fail(std::move(o.error()));
  MySqlBackupConfig b;
  b.mysqldump_path = std::move(o->mysqldump_path);
  b.host = host_of(c.host);
  b.port = port_of(c.port, cc::ConnectionKind::MySQL);
  b.username = c.user;
  b.password = c.password;
  b.databases = std::move(o->databases);
  b.tables = std::move(o->tables);
  b.ignore_tables = std::move(o->ignore_tables);
  b.flags = std::move(o->flags);
  b.custom = std::move(o->custom);
  b.proxy = c.proxy;
  return b;
}

Built redis(const cc::RedisConfig& c, const json::Value& options) {
  auto o = read_options<RedisToolOptions>(options);
  if (!o) return fail(std::move(o.error()));
  RedisBackupConfig b;
  b.redis_cli_path = std::move(o->redis_cli_path);
  b.host = host_of(c.host);
  b.port = port_of(c.port, cc::ConnectionKind::Redis);
  b.username = c.username;
  b.password = c.password;
  if (c.tls.enabled || c.tls.insecure) b.tls = RedisBackupTlsConfig{c.tls.enabled, c.tls.insecure};
  b.proxy = c.proxy;
  return b;
}

}  // namespace

Result<BackupConfig, BackupConfigError> backup_config_for(const cc::ConnectionConfig& connection,
                                                    const json::Value& options) {
  using K = cc::ConnectionKind;
  const K kind = connection.kind();
  if (kind == K::SQLite) return sqlite(connection.get<K::SQLite>(), options);
  if (kind == K::DuckDB) return duckdb(connection.get<K::DuckDB>(), options);
  if (kind == K::PostgreSQL) return postgres(connection.get<K::PostgreSQL>(), options);
  if (kind == K::MySQL) return mysql(connection.get<K::MySQL>(), options);
  if (kind == K::Redis) return redis(connection.get<K::Redis>(), options);
  return fail(BackupConfigError{BackupConfigError::Kind::NoTool, "The '" + std::string(connection.type_name()) +
                                                                      "' database is not currently supported for backup."});
}

}  // namespace velmorine::backup
