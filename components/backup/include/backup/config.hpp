// The backup configuration of one run: one record per dump tool, built here
// from the stored connection (host, port, user, password, TLS, SSH proxy, the
// database file) and the tool options the backup page chose (tool path,
// database names, tables, format, flags, further options).
#pragma once

#include <connection_config/connection_config.hpp>
#include <connection_config/proxy.hpp>
#include <json/error.hpp>
#include <json/value.hpp>
#include <runtime/result.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmorine::backup {

struct SqliteBackupConfig {
  std::string sqlite3_path;  // empty: "sqlite3"
  std::string database_path;
  std::vector<std::string> tables;  // empty: the whole database
};

struct DuckDbBackupConfig {
  std::string duckdb_path;  // empty: "duckdb"
  std::string database_path;
  std::vector<std::string> tables;
};

enum class PostgresBackupFormat { Plain, Custom, Tar };
enum class PostgresBackupStatement { Copy, Insert, ColumnInsert };

struct PostgresBackupConfig {
  std::string pg_dump_path;  // empty: "pg_dump"
  std::string host;
  std::string port;  // decimal text, as the page keeps it
  std::string username;
  std::string password;  // may be a secret reference
  std::string database;
  PostgresBackupFormat format = PostgresBackupFormat::Plain;
  PostgresBackupStatement statement = PostgresBackupStatement::Copy;
  std::vector<std::string> schemas;
  std::vector<std::string> exclude_schemas;
  std::vector<std::string> tables;
  std::vector<std::string> exclude_tables;
  std::vector<std::string> flags;  // each one whole argument
  std::string custom;              // further arguments, split like a shell does
  std::optional<connection_config::ProxyConfig> proxy;
};

struct MySqlBackupConfig {
  std::string mysqldump_path;  // empty: "mysqldump"
  std::string host;
  std::string port;
  std::string username;
  std::optional<std::string> password;  // may be a secret reference
  std::vector<std::string> databases;
  std::vector<std::string> tables;
  std::vector<std::string> ignore_tables;
  std::vector<std::string> flags;
  std::string custom;
  std::optional<connection_config::ProxyConfig> proxy;
};

struct RedisBackupTlsConfig {
  bool enabled = false;
  bool insecure = false;  // the server's certificate is not verified
};

struct RedisBackupConfig {
  std::string redis_cli_path;  // empty: "redis-cli"
  std::string host;
  std::string port;
  std::optional<std::string> username;
  std::optional<std::string> password;  // may be a secret reference
  std::optional<RedisBackupTlsConfig> tls;
  std::optional<connection_config::ProxyConfig> proxy;
};

// Tags in order: "SQLite", "DuckDB", "PostgreSQL", "MySQL", "Redis".
using BackupConfig =
    std::variant<SqliteBackupConfig, DuckDbBackupConfig, PostgresBackupConfig, MySqlBackupConfig, RedisBackupConfig>;

// The tool options of the page (argument `options`, a JSON object) as the
// tool of the connection's kind reads them:
//   SQLite      {sqlite3_path, tables}
//   DuckDB      {duckdb_path, tables}
//   PostgreSQL  {pg_dump_path, database, format, statement, schemas,
//                exclude_schemas, tables, exclude_tables, flags, custom}
//   MySQL       {mysqldump_path, databases, tables, ignore_tables, flags, custom}
//   Redis       {redis_cli_path}
// and the rest from the connection: a host it leaves empty is "localhost",
// a port it leaves out is the kind's default port.
struct BackupConfigError {
  enum class Kind {
    NoTool,   // the connection's kind has no dump tool
    Options,  // the options do not read as the tool's; `text` says why
  } kind;
  std::string text;
};
Result<BackupConfig, BackupConfigError> backup_config_for(const connection_config::ConnectionConfig& connection,
                                                          const json::Value& options);

}  // namespace velmorine::backup
