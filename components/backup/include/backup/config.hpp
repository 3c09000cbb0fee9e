// The backup configuration the backup page sends as the argument `config` of
// `start_backup` and `backup_command_preview`: one record per dump tool,
// tagged {"type": "PostgreSQL", "options": {...}} (or the array form
// ["PostgreSQL", {...}]). The back end only reads it.
#pragma once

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

// The argument `config` as the command layer hands it over (objects in key
// order). A failure carries the one message that says what is wrong.
Result<BackupConfig, json::Error> backup_config_argument_from_value(const json::Value& value);

}  // namespace velmorine::backup
