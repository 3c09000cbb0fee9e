// How every configuration record is read and written as JSON: one short
// declaration per type for the JSON core's typed records. The three reading
// sources (stored text, a parsed command argument, a held-back member) share
// these declarations and differ only where the JSON core's sources do.
//
// Other components that hold these records in records of their own (the
// backup settings' "proxy", for one) include this header to read them.
#pragma once

#include <array>
#include <cstddef>
#include <tuple>
#include <utility>
#include <variant>

#include <json/typed.hpp>

#include <connection_config/connection_config.hpp>

namespace velmorine::json {

namespace cc_detail = ::velmorine::connection_config;

// ---- secret fields ----------------------------------------------------------

// A field whose text may be a secret reference ("env:", "file:", "exec:")
// that is resolved before a connect or a test: the walk of secrets.hpp
// replaces exactly the fields marked here, in field order. Every other field
// passes through unresolved, whatever its text. Mark the finished field:
// secret(field("password", &T::password)).
template <class F>
struct SecretField : F {
  static constexpr bool is_secret = true;
};
template <class F>
constexpr SecretField<F> secret(F f) {
  return SecretField<F>{f};
}

// ---- TLS ------------------------------------------------------------------

template <>
struct Schema<cc_detail::TlsConfig> : Record<cc_detail::TlsConfig> {
  using T = cc_detail::TlsConfig;
  static constexpr std::string_view name = "TlsConfig";
  static constexpr auto fields =
      std::tuple{field("cert", &T::cert), field("key", &T::key), field("ca", &T::ca)};
};

template <>
struct Schema<cc_detail::PostgresTlsMode> : PlainEnum<cc_detail::PostgresTlsMode> {
  using E = cc_detail::PostgresTlsMode;
  static constexpr Name<E> names[] = {{"Disabled", E::Disabled}, {"Allow", E::Allow},
                                      {"Preferred", E::Preferred}, {"Required", E::Required},
                                      {"VerifyCa", E::VerifyCa}, {"VerifyFull", E::VerifyFull}};
};

// No catch-all: a name outside the three is refused like any unknown name,
// so a misspelt mode cannot quietly turn into a connection without TLS. The
// pages and the writer only ever produce these three names.
template <>
struct Schema<cc_detail::MySqlTlsMode> : PlainEnum<cc_detail::MySqlTlsMode> {
  using E = cc_detail::MySqlTlsMode;
  static constexpr Name<E> names[] = {
      {"Required", E::Required}, {"RequiredVerify", E::RequiredVerify}, {"Disabled", E::Disabled}};
};

template <>
struct Schema<cc_detail::PostgresTlsConfig> : Record<cc_detail::PostgresTlsConfig> {
  using T = cc_detail::PostgresTlsConfig;
  static constexpr std::string_view name = "PostgresTlsConfig";
  static constexpr auto fields = std::tuple{field("mode", &T::mode), field("config", &T::config)};
};

template <>
struct Schema<cc_detail::MySqlTlsConfig> : Record<cc_detail::MySqlTlsConfig> {
  using T = cc_detail::MySqlTlsConfig;
  static constexpr std::string_view name = "MySqlTlsConfig";
  static constexpr auto fields = std::tuple{field("mode", &T::mode), field("config", &T::config)};
};

template <>
struct Schema<cc_detail::RedisTlsConfig> : Record<cc_detail::RedisTlsConfig> {
  using T = cc_detail::RedisTlsConfig;
  static constexpr std::string_view name = "RedisTlsConfig";
  static constexpr auto fields =
      std::tuple{field("enabled", &T::enabled), field("insecure", &T::insecure), field("config", &T::config)};
};

// ---- SSH proxy ----------------------------------------------------------------

template <>
struct Schema<cc_detail::SshPasswordAuth> {
  using T = cc_detail::SshPasswordAuth;
  static constexpr auto fields = std::tuple{secret(field("password", &T::password))};
};

template <>
struct Schema<cc_detail::SshKeyAuth> {
  using T = cc_detail::SshKeyAuth;
  static constexpr auto fields = std::tuple{field("key", &T::key), secret(field("password", &T::password))};
};

template <>
struct Schema<cc_detail::SshAgentAuth> {
  using T = cc_detail::SshAgentAuth;
  static constexpr auto fields = std::tuple{field("agent_endpoint", &T::agent_endpoint)};
};

template <>
struct Schema<cc_detail::SshAuth> : TaggedEnum<cc_detail::SshAuth> {
  static constexpr std::string_view name = "SshAuth";
  static constexpr auto variants = std::tuple{
      struct_variant<cc_detail::SshPasswordAuth>("password", "Password"),
      struct_variant<cc_detail::SshKeyAuth>("key", "Key"),
      struct_variant<cc_detail::SshAgentAuth>("agent", "Agent"),
  };
};

template <>
struct Schema<cc_detail::SshProxyConfig> : Record<cc_detail::SshProxyConfig> {
  using T = cc_detail::SshProxyConfig;
  static constexpr std::string_view name = "SshProxyConfig";
  static constexpr auto fields = std::tuple{field("host", &T::host), field("port", &T::port),
                                            field("user", &T::user), field("auth", &T::auth)};
};

template <>
struct Schema<cc_detail::ProxyConfig> : TaggedEnum<cc_detail::ProxyConfig> {
  static constexpr std::string_view name = "ProxyConfig";
  static constexpr auto variants = std::tuple{newtype_variant<cc_detail::SshProxyConfig>("ssh", "Ssh")};
};

// ---- file engines -----------------------------------------------------------

template <class T>
struct PathConfigSchema : Record<T> {
  static constexpr auto fields =
      std::tuple{field("path", &T::path), field("readonly", &T::readonly), field("initial", &T::initial)};
};

template <>
struct Schema<cc_detail::SqliteConfig> : PathConfigSchema<cc_detail::SqliteConfig> {
  static constexpr std::string_view name = "SqliteConfig";
};

template <>
struct Schema<cc_detail::PGliteConfig> : PathConfigSchema<cc_detail::PGliteConfig> {
  static constexpr std::string_view name = "PGliteConfig";
};

template <>
struct Schema<cc_detail::DuckDbConfig> : Record<cc_detail::DuckDbConfig> {
  using T = cc_detail::DuckDbConfig;
  static constexpr std::string_view name = "DuckDbConfig";
  static constexpr auto fields = std::tuple{field("path", &T::path), field("readonly", &T::readonly).defaulted(),
                                            field("initial", &T::initial)};
};

template <>
struct Schema<cc_detail::SqlCipherConfig> : Record<cc_detail::SqlCipherConfig> {
  using T = cc_detail::SqlCipherConfig;
  static constexpr std::string_view name = "SqlCipherConfig";
  static constexpr auto fields = std::tuple{field("path", &T::path), field("readonly", &T::readonly),
                                            secret(field("key", &T::key)), field("initial", &T::initial)};
};

template <>
struct Schema<cc_detail::ChDbConfig> : Record<cc_detail::ChDbConfig> {
  using T = cc_detail::ChDbConfig;
  static constexpr std::string_view name = "ChDbConfig";
  static constexpr auto fields = std::tuple{field("path", &T::path), field("database", &T::database),
                                            field("readonly", &T::readonly), field("initial", &T::initial)};
};

// ---- network SQL servers ------------------------------------------------------

template <>
struct Schema<cc_detail::PostgresConfig> : Record<cc_detail::PostgresConfig> {
  using T = cc_detail::PostgresConfig;
  static constexpr std::string_view name = "PostgresConfig";
  static constexpr auto fields = std::tuple{
      field("host", &T::host),         field("port", &T::port),
      field("user", &T::user),         secret(field("password", &T::password)),
      field("database", &T::database), field("readonly", &T::readonly).defaulted(),
      field("initial", &T::initial),   field("tls", &T::tls),
      field("proxy", &T::proxy)};
};

template <>
struct Schema<cc_detail::QuestDbProtocol> : PlainEnum<cc_detail::QuestDbProtocol> {
  static constexpr Name<cc_detail::QuestDbProtocol> names[] = {{"pgwire", cc_detail::QuestDbProtocol::PgWire}};
};

template <>
struct Schema<cc_detail::QuestDbConfig> : Record<cc_detail::QuestDbConfig> {
  using T = cc_detail::QuestDbConfig;
  static constexpr std::string_view name = "QuestDbConfig";
  static constexpr auto fields = std::tuple{
      field("protocol", &T::protocol), field("host", &T::host),
      field("port", &T::port),         field("user", &T::user),
      secret(field("password", &T::password)), field("readonly", &T::readonly).defaulted(),
      field("tls", &T::tls),           field("proxy", &T::proxy)};
};

template <>
struct Schema<cc_detail::MySqlConfig> : Record<cc_detail::MySqlConfig> {
  using T = cc_detail::MySqlConfig;
  static constexpr std::string_view name = "MySqlConfig";
  static constexpr auto fields = std::tuple{
      field("host", &T::host),         field("port", &T::port),
      field("user", &T::user),         secret(field("password", &T::password)),
      field("database", &T::database), field("readonly", &T::readonly).defaulted(),
      field("initial", &T::initial),   field("tls", &T::tls).defaulted(),
      field("proxy", &T::proxy)};
};

template <>
struct Schema<cc_detail::ManticoreSearchConfig> : Record<cc_detail::ManticoreSearchConfig> {
  using T = cc_detail::ManticoreSearchConfig;
  static constexpr std::string_view name = "ManticoreSearchConfig";
  static constexpr auto fields =
      std::tuple{field("host", &T::host),         field("port", &T::port), field("readonly", &T::readonly),
                 field("initial", &T::initial),   field("tls", &T::tls),   field("proxy", &T::proxy)};
};

template <>
struct Schema<cc_detail::MsSqlServerAuth> {
  using T = cc_detail::MsSqlServerAuth;
  static constexpr auto fields = std::tuple{field("user", &T::user), secret(field("password", &T::password))};
};

template <>
struct Schema<cc_detail::MsSqlAuthConfig> : TaggedEnum<cc_detail::MsSqlAuthConfig> {
  static constexpr std::string_view name = "MsSqlAuthConfig";
  static constexpr auto variants = std::tuple{
      struct_variant<cc_detail::MsSqlServerAuth>("sqlserver", "SqlServer"),
      unit_variant("integrated", "Integrated"),
  };
};

template <>
struct Schema<cc_detail::MsSqlConfig> : Record<cc_detail::MsSqlConfig> {
  using T = cc_detail::MsSqlConfig;
  static constexpr std::string_view name = "MsSqlConfig";
  static constexpr auto fields = std::tuple{field("host", &T::host),
                                            field("port", &T::port),
                                            field("auth", &T::auth),
                                            field("database", &T::database),
                                            field("readonly", &T::readonly).defaulted(),
                                            field("initial", &T::initial),
                                            field("trust_server_certificate", &T::trust_server_certificate)};
};

template <>
struct Schema<cc_detail::KorvantaConfig> : Record<cc_detail::KorvantaConfig> {
  using T = cc_detail::KorvantaConfig;
  static constexpr std::string_view name = "KorvantaConfig";
  static constexpr auto fields = std::tuple{field("host", &T::host),         field("port", &T::port),
                                            field("path", &T::path),         secret(field("password", &T::password)),
                                            field("readonly", &T::readonly), field("initial", &T::initial),
                                            field("proxy", &T::proxy)};
};

// ---- HTTP query services --------------------------------------------------------

template <>
struct Schema<cc_detail::HttpProtocol> : PlainEnum<cc_detail::HttpProtocol> {
  static constexpr Name<cc_detail::HttpProtocol> names[] = {{"http", cc_detail::HttpProtocol::Http},
                                                            {"https", cc_detail::HttpProtocol::Https}};
};

template <class T>
struct ClickHouseSchema : Record<T> {
  static constexpr auto fields = std::tuple{
      field("protocol", &T::protocol), field("host", &T::host),         field("port", &T::port),
      field("user", &T::user),         secret(field("password", &T::password)), field("database", &T::database),
      field("readonly", &T::readonly), field("proxy", &T::proxy)};
};

template <>
struct Schema<cc_detail::ClickHouseConfig> : ClickHouseSchema<cc_detail::ClickHouseConfig> {
  static constexpr std::string_view name = "ClickHouseConfig";
};

template <>
struct Schema<cc_detail::DatabendConfig> : ClickHouseSchema<cc_detail::DatabendConfig> {
  static constexpr std::string_view name = "DatabendConfig";
};

template <>
struct Schema<cc_detail::DatabricksTokenAuth> {
  static constexpr auto fields = std::tuple{secret(field("token", &cc_detail::DatabricksTokenAuth::token))};
};

template <>
struct Schema<cc_detail::DatabricksAuth> : TaggedEnum<cc_detail::DatabricksAuth> {
  static constexpr std::string_view name = "DatabricksAuth";
  static constexpr auto variants = std::tuple{struct_variant<cc_detail::DatabricksTokenAuth>("token", "Token")};
};

template <>
struct Schema<cc_detail::DatabricksConfig> : Record<cc_detail::DatabricksConfig> {
  using T = cc_detail::DatabricksConfig;
  static constexpr std::string_view name = "DatabricksConfig";
  static constexpr auto fields = std::tuple{
      field("protocol", &T::protocol),
      field("host", &T::host),
      field("port", &T::port),
      field("http_path", &T::http_path),
      field("auth", &T::auth),
      field("catalog", &T::catalog),
      field("schema", &T::schema),
      field("allow_invalid_certs", &T::allow_invalid_certs),
      field("readonly", &T::readonly),
      field("proxy", &T::proxy)};
};

template <>
struct Schema<cc_detail::RqliteConfig> : Record<cc_detail::RqliteConfig> {
  using T = cc_detail::RqliteConfig;
  static constexpr std::string_view name = "RqliteConfig";
  static constexpr auto fields = std::tuple{
      field("https", &T::https),       field("host", &T::host),
      field("port", &T::port),         field("user", &T::user),
      secret(field("password", &T::password)), field("allow_invalid_certs", &T::allow_invalid_certs),
      field("readonly", &T::readonly), field("proxy", &T::proxy)};
};

template <>
struct Schema<cc_detail::HttpPasswordAuth> {
  static constexpr auto fields = std::tuple{secret(field("password", &cc_detail::HttpPasswordAuth::password))};
};

template <>
struct Schema<cc_detail::HttpJwtAuth> {
  static constexpr auto fields = std::tuple{secret(field("token", &cc_detail::HttpJwtAuth::token))};
};

template <class E>
struct HttpAuthSchema : TaggedEnum<E> {
  static constexpr auto variants = std::tuple{
      unit_variant("none", "None"),
      struct_variant<cc_detail::HttpPasswordAuth>("password", "Password"),
      struct_variant<cc_detail::HttpJwtAuth>("jwt", "Jwt"),
  };
};

template <>
struct Schema<cc_detail::TrinoAuth> : HttpAuthSchema<cc_detail::TrinoAuth> {
  static constexpr std::string_view name = "TrinoAuth";
};

template <>
struct Schema<cc_detail::PrestoAuth> : HttpAuthSchema<cc_detail::PrestoAuth> {
  static constexpr std::string_view name = "PrestoAuth";
};

template <class T>
struct TrinoSchema : Record<T> {
  static constexpr auto fields = std::tuple{
      field("protocol", &T::protocol), field("host", &T::host),
      field("port", &T::port),         field("user", &T::user),
      field("auth", &T::auth),         field("catalog", &T::catalog),
      field("schema", &T::schema),     field("allow_invalid_certs", &T::allow_invalid_certs),
      field("readonly", &T::readonly), field("proxy", &T::proxy)};
};

template <>
struct Schema<cc_detail::TrinoConfig> : TrinoSchema<cc_detail::TrinoConfig> {
  static constexpr std::string_view name = "TrinoConfig";
};

template <>
struct Schema<cc_detail::PrestoConfig> : TrinoSchema<cc_detail::PrestoConfig> {
  static constexpr std::string_view name = "PrestoConfig";
};

template <>
struct Schema<cc_detail::BigQueryJsonKeyAuth> {
  static constexpr auto fields = std::tuple{field("content", &cc_detail::BigQueryJsonKeyAuth::content)};
};

template <>
struct Schema<cc_detail::BigQueryAuth> : TaggedEnum<cc_detail::BigQueryAuth> {
  static constexpr std::string_view name = "BigQueryAuth";
  static constexpr auto variants = std::tuple{struct_variant<cc_detail::BigQueryJsonKeyAuth>("jsonkey", "JsonKey")};
};

template <>
struct Schema<cc_detail::BigQueryConfig> : Record<cc_detail::BigQueryConfig> {
  using T = cc_detail::BigQueryConfig;
  static constexpr std::string_view name = "BigQueryConfig";
  static constexpr auto fields = std::tuple{field("project_id", &T::project_id), field("dataset", &T::dataset),
                                            field("auth", &T::auth), field("readonly", &T::readonly)};
};

// ---- Cloudflare SQL services ------------------------------------------------------

template <>
struct Schema<cc_detail::CloudflareD1Config> : Record<cc_detail::CloudflareD1Config> {
  using T = cc_detail::CloudflareD1Config;
  static constexpr std::string_view name = "CloudflareD1Config";
  static constexpr auto fields =
      std::tuple{field("account_id", &T::account_id), field("database_id", &T::database_id),
                 secret(field("api_token", &T::api_token)), field("api_origin", &T::api_origin),
                 field("readonly", &T::readonly)};
};

template <>
struct Schema<cc_detail::WorkersAnalyticsEngineConfig> : Record<cc_detail::WorkersAnalyticsEngineConfig> {
  using T = cc_detail::WorkersAnalyticsEngineConfig;
  static constexpr std::string_view name = "WorkersAnalyticsEngineConfig";
  static constexpr auto fields = std::tuple{field("account_id", &T::account_id), secret(field("api_token", &T::api_token)),
                                            field("readonly", &T::readonly)};
};

template <>
struct Schema<cc_detail::R2SqlConfig> : Record<cc_detail::R2SqlConfig> {
  using T = cc_detail::R2SqlConfig;
  static constexpr std::string_view name = "R2SqlConfig";
  static constexpr auto fields = std::tuple{field("account_id", &T::account_id), field("bucket_name", &T::bucket_name),
                                            secret(field("api_token", &T::api_token)), field("readonly", &T::readonly)};
};

// ---- Turso ------------------------------------------------------------------------

template <>
struct Schema<cc_detail::TursoEncryptionConfig> : Record<cc_detail::TursoEncryptionConfig> {
  using T = cc_detail::TursoEncryptionConfig;
  static constexpr std::string_view name = "TursoEncryptionConfig";
  static constexpr auto fields = std::tuple{field("cipher", &T::cipher), secret(field("key", &T::key))};
};

template <>
struct Schema<cc_detail::TursoLibSqlDatabase> {
  static constexpr auto fields = std::tuple{field("path", &cc_detail::TursoLibSqlDatabase::path)};
};

template <>
struct Schema<cc_detail::TursoLocalDatabase> {
  using T = cc_detail::TursoLocalDatabase;
  static constexpr auto fields = std::tuple{field("path", &T::path), field("encryption", &T::encryption)};
};

template <>
struct Schema<cc_detail::TursoRemoteDatabase> {
  using T = cc_detail::TursoRemoteDatabase;
  static constexpr auto fields = std::tuple{field("url", &T::url), secret(field("token", &T::token))};
};

template <>
struct Schema<cc_detail::TursoDatabaseConfig> : TaggedEnum<cc_detail::TursoDatabaseConfig> {
  static constexpr std::string_view name = "TursoDatabaseConfig";
  static constexpr auto variants = std::tuple{
      struct_variant<cc_detail::TursoLibSqlDatabase>("libsql", "LibSQL").alias("file"),
      struct_variant<cc_detail::TursoLocalDatabase>("turso", "Turso"),
      struct_variant<cc_detail::TursoRemoteDatabase>("remote", "Remote"),
  };
};

template <>
struct Schema<cc_detail::TursoConfig> : Record<cc_detail::TursoConfig> {
  using T = cc_detail::TursoConfig;
  static constexpr std::string_view name = "TursoConfig";
  static constexpr auto fields = std::tuple{field("database", &T::database),
                                            field("readonly", &T::readonly).defaulted(),
                                            field("initial", &T::initial)};
};

// ---- key-value stores -----------------------------------------------------------

template <>
struct Schema<cc_detail::CloudflareKvConfig> : Record<cc_detail::CloudflareKvConfig> {
  using T = cc_detail::CloudflareKvConfig;
  static constexpr std::string_view name = "CloudflareKvConfig";
  static constexpr auto fields =
      std::tuple{field("account_id", &T::account_id), secret(field("api_token", &T::api_token)),
                 field("default_namespace", &T::default_namespace), field("readonly", &T::readonly)};
};

template <>
struct Schema<cc_detail::RedisConfig> : Record<cc_detail::RedisConfig> {
  using T = cc_detail::RedisConfig;
  static constexpr std::string_view name = "RedisConfig";
  static constexpr auto fields =
      std::tuple{field("host", &T::host),         field("port", &T::port), field("username", &T::username),
                 secret(field("password", &T::password)), field("readonly", &T::readonly), field("tls", &T::tls),
                 field("proxy", &T::proxy)};
};

template <>
struct Schema<cc_detail::S3Config> : Record<cc_detail::S3Config> {
  using T = cc_detail::S3Config;
  static constexpr std::string_view name = "S3Config";
  static constexpr auto fields = std::tuple{
      secret(field("access_key", &T::access_key)),   secret(field("secret_key", &T::secret_key)),
      field("endpoint", &T::endpoint),       field("region", &T::region),
      field("default_bucket", &T::default_bucket), field("list_all_buckets", &T::list_all_buckets),
      field("readonly", &T::readonly)};
};

// ---- the envelope -------------------------------------------------------------

// ConnectionConfig is an adjacently tagged choice over the kinds; the i-th
// variant is kind i, tagged with the kind's display name and described by its
// variant name. An alias makes the unknown-variant text list one name more.
namespace cc_json_detail {

// The record of kind I as the envelope reads it. Its readers are declared
// here and instantiated once per kind and reading source, in the units
// read_text.cpp, read_value.cpp and read_content.cpp, so that no unit that
// reads configurations instantiates the records' readers again.
template <std::size_t I>
struct KindOptions {
  using Record = std::variant_alternative_t<I, cc_detail::ConnectionOptions>;
  Record record;
  operator Record() && { return std::move(record); }
};

template <std::size_t I>
constexpr auto kind_variant() {
  constexpr const auto& info = cc_detail::kinds[I];
  auto v = newtype_variant<KindOptions<I>>(info.name, info.variant);
  return info.alias.empty() ? v : v.alias(info.alias);
}

template <std::size_t... I>
constexpr auto kind_variants(std::index_sequence<I...>) {
  return std::tuple{kind_variant<I>()...};
}

template <std::size_t... I>
constexpr auto sql_kind_names(std::index_sequence<I...>) {
  return std::array<Name<cc_detail::SqlEngineKind>, sizeof...(I)>{
      Name<cc_detail::SqlEngineKind>(cc_detail::kinds[I].name, static_cast<cc_detail::SqlEngineKind>(I))...};
}

}  // namespace cc_json_detail

template <std::size_t I>
struct Schema<cc_json_detail::KindOptions<I>> {
  using Record = typename cc_json_detail::KindOptions<I>::Record;
  template <class Src>
  static Result<cc_json_detail::KindOptions<I>> read(Src& src);  // src/read_kind.hpp
  static void write(std::string& out, const Record& record) { Schema<Record>::write(out, record); }
};

template <>
struct Schema<cc_detail::ConnectionOptions> : TaggedEnum<cc_detail::ConnectionOptions> {
  static constexpr std::string_view name = "ConnectionConfig";
  static constexpr auto variants =
      cc_json_detail::kind_variants(std::make_index_sequence<cc_detail::connection_kind_count>{});
};

template <>
struct Schema<cc_detail::ConnectionConfig> {
  template <class Src>
  static Result<cc_detail::ConnectionConfig> read(Src& src) {
    auto options = Schema<cc_detail::ConnectionOptions>::read(src);
    if (!options) return fail(std::move(options.error()));
    return cc_detail::ConnectionConfig(std::move(*options));
  }
  static void write(std::string& out, const cc_detail::ConnectionConfig& config);
};

template <>
struct Schema<cc_detail::ConnectionItemResult> : Record<cc_detail::ConnectionItemResult> {
  using T = cc_detail::ConnectionItemResult;
  static constexpr std::string_view name = "ConnectionItemResult";
  static constexpr auto fields = std::tuple{field("cid", &T::cid), field("name", &T::name), field("config", &T::config)};
};

// The statement helpers' `db` names: the SQL kinds' display names, no aliases.
template <>
struct Schema<cc_detail::SqlEngineKind> : PlainEnum<cc_detail::SqlEngineKind> {
  static constexpr auto names =
      cc_json_detail::sql_kind_names(std::make_index_sequence<cc_detail::sql_engine_kind_count>{});
};

}  // namespace velmorine::json
