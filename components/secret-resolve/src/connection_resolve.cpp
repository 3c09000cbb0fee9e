#include <secret_resolve/connection_resolve.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmorine::secret_resolve {

namespace cc = connection_config;
using cc::ConnectionKind;

namespace {

using Done = Result<void, SecretResolveError>;

// Resolves one text field in place; a failure leaves the field as it was.
awaitable<Done> resolve_field(std::string* field, ResolveContext context) {
  auto resolved = co_await resolve_secret_reference(*field, context);
  if (!resolved) co_return fail(std::move(resolved.error()));
  *field = std::move(*resolved);
  co_return Done{};
}

// The secret texts of one configuration, in resolution order, and its proxy.
// Pointers into the record, which the caller keeps alive and unmoved.
struct SecretFields {
  std::vector<std::string*> texts;
  std::optional<cc::ProxyConfig>* proxy = nullptr;
};

void add_optional(SecretFields& f, std::optional<std::string>& text) {
  if (text) f.texts.push_back(&*text);
}

template <class Auth>
void add_http_auth(SecretFields& f, Auth& auth) {
  if (auto* p = std::get_if<cc::HttpPasswordAuth>(&auth)) f.texts.push_back(&p->password);
  else if (auto* j = std::get_if<cc::HttpJwtAuth>(&auth)) f.texts.push_back(&j->token);
}

SecretFields secret_fields_of(cc::ConnectionConfig& config) {
  SecretFields f;
  switch (config.kind()) {
    case ConnectionKind::SQLite:
    case ConnectionKind::PGlite:
    case ConnectionKind::ChDB:
    case ConnectionKind::BigQuery:  // the service-account key content is used as given
    case ConnectionKind::DuckDB: break;
    case ConnectionKind::SQLCipher: f.texts.push_back(&config.get<ConnectionKind::SQLCipher>().key); break;
    case ConnectionKind::PostgreSQL:
    case ConnectionKind::CockroachDB: {
      auto& r = *config.options_if<cc::PostgresConfig>();
      f.texts.push_back(&r.password);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::QuestDB: {
      auto& r = config.get<ConnectionKind::QuestDB>();
      f.texts.push_back(&r.password);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::MySQL:
    case ConnectionKind::MariaDB: {
      auto& r = *config.options_if<cc::MySqlConfig>();
      add_optional(f, r.password);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::ManticoreSearch: f.proxy = &config.get<ConnectionKind::ManticoreSearch>().proxy; break;
    case ConnectionKind::MSSQL: {
      auto& r = config.get<ConnectionKind::MSSQL>();
      if (auto* a = std::get_if<cc::MsSqlServerAuth>(&r.auth)) f.texts.push_back(&a->password);
      break;
    }
    case ConnectionKind::ClickHouse: {
      auto& r = config.get<ConnectionKind::ClickHouse>();
      f.texts.push_back(&r.password);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::Databend: {
      auto& r = config.get<ConnectionKind::Databend>();
      f.texts.push_back(&r.password);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::Trino: {
      auto& r = config.get<ConnectionKind::Trino>();
      add_http_auth(f, r.auth);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::Presto: {
      auto& r = config.get<ConnectionKind::Presto>();
      add_http_auth(f, r.auth);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::Databricks: {
      auto& r = config.get<ConnectionKind::Databricks>();
      f.texts.push_back(&std::get<cc::DatabricksTokenAuth>(r.auth).token);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::Turso: {
      auto& db = config.get<ConnectionKind::Turso>().database;
      if (auto* local = std::get_if<cc::TursoLocalDatabase>(&db)) {
        if (local->encryption) f.texts.push_back(&local->encryption->key);
      } else if (auto* remote = std::get_if<cc::TursoRemoteDatabase>(&db)) {
        f.texts.push_back(&remote->token);
      }
      break;
    }
    case ConnectionKind::Rqlite: {
      auto& r = config.get<ConnectionKind::Rqlite>();
      add_optional(f, r.password);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::Korvanta: {
      auto& r = config.get<ConnectionKind::Korvanta>();
      f.texts.push_back(&r.password);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::CloudflareD1: f.texts.push_back(&config.get<ConnectionKind::CloudflareD1>().api_token); break;
    case ConnectionKind::WorkersAnalyticsEngine:
      f.texts.push_back(&config.get<ConnectionKind::WorkersAnalyticsEngine>().api_token);
      break;
    case ConnectionKind::R2Sql: f.texts.push_back(&config.get<ConnectionKind::R2Sql>().api_token); break;
    case ConnectionKind::CloudflareKv: f.texts.push_back(&config.get<ConnectionKind::CloudflareKv>().api_token); break;
    case ConnectionKind::Redis: {
      auto& r = config.get<ConnectionKind::Redis>();
      add_optional(f, r.password);
      f.proxy = &r.proxy;
      break;
    }
    case ConnectionKind::S3: {
      auto& r = config.get<ConnectionKind::S3>();
      f.texts.push_back(&r.access_key);
      f.texts.push_back(&r.secret_key);
      break;
    }
  }
  return f;
}

}  // namespace

awaitable<Result<cc::ProxyConfig, SecretResolveError>> resolve_proxy_secrets(cc::ProxyConfig proxy,
                                                                               ResolveContext context) {
  auto& ssh = std::get<cc::SshProxyConfig>(proxy);
  std::string* secret = nullptr;
  if (auto* password = std::get_if<cc::SshPasswordAuth>(&ssh.auth)) {
    secret = &password->password;
  } else if (auto* key = std::get_if<cc::SshKeyAuth>(&ssh.auth)) {
    if (key->password) secret = &*key->password;
  }
  if (secret != nullptr) {
    auto done = co_await resolve_field(secret, context);
    if (!done) co_return fail(std::move(done.error()));
  }
  co_return proxy;
}

awaitable<Result<cc::ConnectionConfig, SecretResolveError>> resolve_connection_config(cc::ConnectionConfig config,
                                                                                       ResolveContext context) {
  SecretFields fields = secret_fields_of(config);
  for (std::string* text : fields.texts) {
    auto done = co_await resolve_field(text, context);
    if (!done) co_return fail(std::move(done.error()));
  }
  if (fields.proxy != nullptr && fields.proxy->has_value()) {
    auto resolved = co_await resolve_proxy_secrets(**fields.proxy, context);
    if (!resolved) co_return fail(std::move(resolved.error()));
    **fields.proxy = std::move(*resolved);
  }
  co_return config;
}

// The records own all their texts and sub-records by value, so a copy shares
// nothing with its source.
cc::ConnectionConfig clone_connection_config(const cc::ConnectionConfig& config) { return config; }

}  // namespace velmorine::secret_resolve
