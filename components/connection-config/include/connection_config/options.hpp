// The options record of each of the 27 connection kinds. Records are plain
// values that own their texts and sub-records. Texts stay exactly as they
// arrive: nothing is trimmed, an empty text is a value, and a secret
// reference ("env:", "file:", "exec:") stays unresolved here.
//
// The member order of every record is its JSON order: the order the writer
// emits, the element order of the array form, and the order in which missing
// fields are looked for. The defaults below are those of a new connection
// created by the connection page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <connection_config/proxy.hpp>
#include <connection_config/tls.hpp>

namespace velmorine::connection_config {

using Port = std::optional<std::uint16_t>;

// ---- file engines -------------------------------------------------------

struct SqliteConfig {
  std::string path;
  bool readonly = false;
  std::optional<std::string> initial;
  bool operator==(const SqliteConfig&) const = default;
};

struct PGliteConfig {
  std::string path;
  bool readonly = false;
  std::optional<std::string> initial;
  bool operator==(const PGliteConfig&) const = default;
};

struct DuckDbConfig {
  std::string path;
  bool readonly = false;  // absent on read: false
  std::optional<std::string> initial;
  bool operator==(const DuckDbConfig&) const = default;
};

struct SqlCipherConfig {
  std::string path;
  bool readonly = false;
  std::string key;  // the database's encryption key (secret)
  std::optional<std::string> initial;
  bool operator==(const SqlCipherConfig&) const = default;
};

struct ChDbConfig {
  std::string path;
  std::string database;
  bool readonly = false;
  std::optional<std::string> initial;
  bool operator==(const ChDbConfig&) const = default;
};

// ---- network SQL servers ------------------------------------------------

// PostgreSQL and CockroachDB.
struct PostgresConfig {
  std::optional<std::string> host;
  Port port;
  std::string user;
  std::string password;  // secret
  std::string database;
  bool readonly = false;  // absent on read: false
  std::optional<std::string> initial;
  PostgresTlsConfig tls;
  std::optional<ProxyConfig> proxy;
  bool operator==(const PostgresConfig&) const = default;
};

// The single wire protocol spoken to QuestDB, written "pgwire".
enum class QuestDbProtocol { PgWire };

struct QuestDbConfig {
  QuestDbProtocol protocol = QuestDbProtocol::PgWire;
  std::optional<std::string> host;
  Port port;
  std::string user;
  std::string password;  // secret
  bool readonly = false;  // absent on read: false
  PostgresTlsConfig tls;
  std::optional<ProxyConfig> proxy;
  bool operator==(const QuestDbConfig&) const = default;
};

// MySQL and MariaDB.
struct MySqlConfig {
  std::optional<std::string> host;
  Port port;
  std::string user;
  std::optional<std::string> password;  // secret
  std::optional<std::string> database;
  bool readonly = false;  // absent on read: false
  std::optional<std::string> initial;
  MySqlTlsConfig tls;  // absent on read: mode Disabled, no material
  std::optional<ProxyConfig> proxy;
  bool operator==(const MySqlConfig&) const = default;
};

struct ManticoreSearchConfig {
  std::optional<std::string> host;
  Port port;
  bool readonly = false;
  std::optional<std::string> initial;
  MySqlTlsConfig tls;
  std::optional<ProxyConfig> proxy;
  bool operator==(const ManticoreSearchConfig&) const = default;
};

struct MsSqlServerAuth {
  std::string user;
  std::string password;  // secret
  bool operator==(const MsSqlServerAuth&) const = default;
};

// Windows integrated authentication: no settings.
struct MsSqlIntegratedAuth {
  bool operator==(const MsSqlIntegratedAuth&) const = default;
};

// Tags in order: "sqlserver", "integrated".
using MsSqlAuthConfig = std::variant<MsSqlServerAuth, MsSqlIntegratedAuth>;

struct MsSqlConfig {
  std::optional<std::string> host;
  Port port;
  MsSqlAuthConfig auth;
  std::string database;
  bool readonly = false;  // absent on read: false
  std::optional<std::string> initial;
  // Accept the server's certificate unchecked; absent reads as false.
  std::optional<bool> trust_server_certificate;
  bool operator==(const MsSqlConfig&) const = default;
};

// A network server for SQLite database files.
struct KorvantaConfig {
  std::optional<std::string> host;
  Port port;
  std::string path;
  std::string password;  // secret
  bool readonly = false;
  std::optional<std::string> initial;
  std::optional<ProxyConfig> proxy;
  bool operator==(const KorvantaConfig&) const = default;
};

// ---- HTTP query services ------------------------------------------------

enum class HttpProtocol { Http, Https };

struct ClickHouseConfig {
  HttpProtocol protocol = HttpProtocol::Http;
  std::string host;
  Port port;
  std::string user;
  std::string password;  // secret
  std::string database;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const ClickHouseConfig&) const = default;
};

struct DatabendConfig {
  HttpProtocol protocol = HttpProtocol::Http;
  std::string host;
  Port port;
  std::string user;
  std::string password;  // secret
  std::string database;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const DatabendConfig&) const = default;
};

struct DatabricksTokenAuth {
  std::string token;  // the access token (secret)
  bool operator==(const DatabricksTokenAuth&) const = default;
};

// The single tag "token".
using DatabricksAuth = std::variant<DatabricksTokenAuth>;

struct DatabricksConfig {
  HttpProtocol protocol = HttpProtocol::Https;
  std::string host;
  Port port;
  std::string http_path;
  DatabricksAuth auth;
  std::optional<std::string> catalog;
  std::optional<std::string> schema;
  bool allow_invalid_certs = false;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const DatabricksConfig&) const = default;
};

struct RqliteConfig {
  bool https = false;
  std::optional<std::string> host;
  Port port;
  std::optional<std::string> user;
  std::optional<std::string> password;  // secret
  bool allow_invalid_certs = false;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const RqliteConfig&) const = default;
};

// Trino and Presto credentials: the same three tags, "none", "password",
// "jwt". The two enumerations are distinct types because reading errors name
// them (TrinoAuth, PrestoAuth).
struct HttpNoAuth {
  bool operator==(const HttpNoAuth&) const = default;
};
struct HttpPasswordAuth {
  std::string password;  // secret
  bool operator==(const HttpPasswordAuth&) const = default;
};
struct HttpJwtAuth {
  std::string token;  // secret
  bool operator==(const HttpJwtAuth&) const = default;
};

struct TrinoAuth : std::variant<HttpNoAuth, HttpPasswordAuth, HttpJwtAuth> {
  using variant::variant;
};
struct PrestoAuth : std::variant<HttpNoAuth, HttpPasswordAuth, HttpJwtAuth> {
  using variant::variant;
};

struct TrinoConfig {
  HttpProtocol protocol = HttpProtocol::Http;
  std::string host;
  Port port;
  std::string user;
  TrinoAuth auth;
  std::string catalog;
  std::string schema;
  bool allow_invalid_certs = false;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const TrinoConfig&) const = default;
};

struct PrestoConfig {
  HttpProtocol protocol = HttpProtocol::Http;
  std::string host;
  Port port;
  std::string user;
  PrestoAuth auth;
  std::string catalog;
  std::string schema;
  bool allow_invalid_certs = false;
  bool readonly = false;
  std::optional<ProxyConfig> proxy;
  bool operator==(const PrestoConfig&) const = default;
};

struct BigQueryJsonKeyAuth {
  std::optional<std::string> content;  // the service account's JSON key (secret)
  bool operator==(const BigQueryJsonKeyAuth&) const = default;
};

// The single tag "jsonkey".
using BigQueryAuth = std::variant<BigQueryJsonKeyAuth>;

struct BigQueryConfig {
  std::optional<std::string> project_id;
  std::optional<std::string> dataset;
  BigQueryAuth auth;
  bool readonly = false;
  bool operator==(const BigQueryConfig&) const = default;
};

// ---- Cloudflare SQL services --------------------------------------------

struct CloudflareD1Config {
  std::string account_id;
  std::string database_id;
  std::string api_token;  // secret
  std::optional<std::string> api_origin;  // none: the Cloudflare API's own origin
  bool readonly = false;
  bool operator==(const CloudflareD1Config&) const = default;
};

struct WorkersAnalyticsEngineConfig {
  std::string account_id;
  std::string api_token;  // secret
  bool readonly = false;
  bool operator==(const WorkersAnalyticsEngineConfig&) const = default;
};

struct R2SqlConfig {
  std::string account_id;
  std::string bucket_name;
  std::string api_token;  // secret
  bool readonly = false;
  bool operator==(const R2SqlConfig&) const = default;
};

// ---- Turso ----------------------------------------------------------------

struct TursoEncryptionConfig {
  std::string cipher;  // free text; the Turso driver decides which exist
  std::string key;     // secret
  bool operator==(const TursoEncryptionConfig&) const = default;
};

// A local libSQL file; written "libsql", also read as "file".
struct TursoLibSqlDatabase {
  std::string path;
  bool operator==(const TursoLibSqlDatabase&) const = default;
};

// A local Turso file, optionally encrypted.
struct TursoLocalDatabase {
  std::string path;
  std::optional<TursoEncryptionConfig> encryption;
  bool operator==(const TursoLocalDatabase&) const = default;
};

// A remote database reached over HTTP.
struct TursoRemoteDatabase {
  std::string url;
  std::string token;  // bearer token (secret)
  bool operator==(const TursoRemoteDatabase&) const = default;
};

// Tags written in order: "libsql", "turso", "remote".
using TursoDatabaseConfig =
    std::variant<TursoLibSqlDatabase, TursoLocalDatabase, TursoRemoteDatabase>;

struct TursoConfig {
  TursoDatabaseConfig database = TursoRemoteDatabase{};
  bool readonly = false;  // absent on read: false
  std::optional<std::string> initial;
  bool operator==(const TursoConfig&) const = default;
};

// ---- key-value stores -----------------------------------------------------

struct CloudflareKvConfig {
  std::string account_id;
  std::string api_token;  // secret
  std::string default_namespace;
  bool readonly = false;
  bool operator==(const CloudflareKvConfig&) const = default;
};

struct RedisConfig {
  std::optional<std::string> host;
  Port port;
  std::optional<std::string> username;
  std::optional<std::string> password;  // secret
  bool readonly = false;
  RedisTlsConfig tls;
  std::optional<ProxyConfig> proxy;
  bool operator==(const RedisConfig&) const = default;
};

struct S3Config {
  std::string access_key;
  std::string secret_key;  // secret
  std::string endpoint;
  std::string region;
  std::string default_bucket;
  bool list_all_buckets = false;
  bool readonly = false;
  bool operator==(const S3Config&) const = default;
};

}  // namespace velmorine::connection_config
