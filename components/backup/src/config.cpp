// The backup records as typed JSON records: the field tables give the keys in
// the page's order, which is also the order of the array form.
#include <backup/config.hpp>

#include <connection_config/json_schema.hpp>
#include <json/typed.hpp>

namespace bk = ::velmorine::backup;

namespace velmorine::json {

// In the array form sqlite3_path is item 0, database_path item 1 and tables item 2. Moving or
// inserting a field therefore changes how existing arrays are read, even though the keyed form
// would still match. The same holds for the records below.
template <>
struct Schema<bk::SqliteBackupConfig> : Record<bk::SqliteBackupConfig> {
  using T = bk::SqliteBackupConfig;
  static constexpr std::string_view name = "SqliteBackupConfig";
  static constexpr auto fields = std::tuple{field("sqlite3_path", &T::sqlite3_path),
                                            field("database_path", &T::database_path), field("tables", &T::tables)};
};

// Has the same shape as the SQLite record apart from its first key, which lets one file_dump_args
// template serve both.
template <>
struct Schema<bk::DuckDbBackupConfig> : Record<bk::DuckDbBackupConfig> {
  using T = bk::DuckDbBackupConfig;
  static constexpr std::string_view name = "DuckDbBackupConfig";
  static constexpr auto fields = std::tuple{field("duckdb_path", &T::duckdb_path),
                                            field("database_path", &T::database_path), field("tables", &T::tables)};
};

// Must be declared before the Postgres record is used, since its format field is of this type.
// These are the JSON spellings; format_name holds the lowercase words for pg_dump, so "Custom"
// here ends as --format custom.
template <>
struct Schema<bk::PostgresBackupFormat> : PlainEnum<bk::PostgresBackupFormat> {
  using E = bk::PostgresBackupFormat;
  static constexpr Name<E> names[] = {{"Plain", E::Plain}, {"Custom", E::Custom}, {"Tar", E::Tar}};
};

template <>
struct Schema<bk::PostgresBackupStatement> : PlainEnum<bk::PostgresBackupStatement> {
  using E = bk::PostgresBackupStatement;
  // The JSON text "Column Insert" contains a space, unlike the enumerator. It leads to
  // --column-inserts, and "Insert" to --inserts.
  static constexpr Name<E> names[] = {{"Copy", E::Copy}, {"Insert", E::Insert}, {"Column Insert", E::ColumnInsert}};
};

// The password and proxy fields are carried in the record, but pg_dump_args reads neither of them.
template <>
struct Schema<bk::PostgresBackupConfig> : Record<bk::PostgresBackupConfig> {
  using T = bk::PostgresBackupConfig;
  static constexpr std::string_view name = "PostgresBackupConfig";
  static constexpr auto fields = std::tuple{
      field("pg_dump_path", &T::pg_dump_path), field("host", &T::host),
      field("port", &T::port), field("username", &T::username),
      field("password", &T::password), field("database", &T::database),
      field("format", &T::format), field("statement", &T::statement),
      field("schemas", &T::schemas), field("exclude_schemas", &T::exclude_schemas),
      field("tables", &T::tables), field("exclude_tables", &T::exclude_tables),
      field("flags", &T::flags), field("custom", &T::custom),
      field("proxy", &T::proxy)};
};

// An empty databases list has a meaning of its own: mysqldump_args turns it into --all-databases.
template <>
struct Schema<bk::MySqlBackupConfig> : Record<bk::MySqlBackupConfig> {
  using T = bk::MySqlBackupConfig;
  static constexpr std::string_view name = "MySqlBackupConfig";
  static constexpr auto fields = std::tuple{
      field("mysqldump_path", &T::mysqldump_path), field("host", &T::host),
      field("port", &T::port), field("username", &T::username),
      field("password", &T::password), field("databases", &T::databases),
      field("tables", &T::tables), field("ignore_tables", &T::ignore_tables),
      field("flags", &T::flags), field("custom", &T::custom),
      field("proxy", &T::proxy)};
};

// Each field maps to one redis-cli switch, --tls and --insecure, and false leaves the switch out.
template <>
struct Schema<bk::RedisBackupTlsConfig> : Record<bk::RedisBackupTlsConfig> {
  using T = bk::RedisBackupTlsConfig;
  static constexpr std::string_view name = "RedisBackupTlsConfig";
  static constexpr auto fields = std::tuple{field("enabled", &T::enabled), field("insecure", &T::insecure)};
};

// This record has no tables, flags or custom field, as the RDB snapshot covers the whole server.
// An absent tls adds no TLS switch.
template <>
struct Schema<bk::RedisBackupConfig> : Record<bk::RedisBackupConfig> {
  using T = bk::RedisBackupConfig;
  static constexpr std::string_view name = "RedisBackupConfig";
  static constexpr auto fields = std::tuple{
      field("redis_cli_path", &T::redis_cli_path), field("host", &T::host),
      field("port", &T::port), field("username", &T::username),
      field("password", &T::password), field("tls", &T::tls),
      field("proxy", &T::proxy)};
};

// The tag decides which record is read, and that alternative later selects both program and
// argument builder. A new alternative needs its own Schema, an entry in this list, and a lambda in
// both backup_program and backup_args.
template <>
struct Schema<bk::BackupConfig> : TaggedEnum<bk::BackupConfig> {
  static constexpr std::string_view name = "BackupConfig";
  static constexpr auto variants = std::tuple{
      newtype_variant<bk::SqliteBackupConfig>("SQLite", "SQLite"),
      newtype_variant<bk::DuckDbBackupConfig>("DuckDB", "DuckDB"),
      newtype_variant<bk::PostgresBackupConfig>("PostgreSQL", "PostgreSQL"),
      newtype_variant<bk::MySqlBackupConfig>("MySQL", "MySQL"),
      newtype_variant<bk::RedisBackupConfig>("Redis", "Redis"),
  };
};

}  // namespace velmorine::json

namespace velmorine::backup {

// Has to stay below the specializations, because a template specialization must be declared before
// the first use that would instantiate it. A failed conversion comes back as the error side of the
// Result.
Result<BackupConfig, json::Error> backup_config_argument_from_value(const json::Value& value) {
  return json::from_value<BackupConfig>(value);
}

}  // namespace velmorine::backup
