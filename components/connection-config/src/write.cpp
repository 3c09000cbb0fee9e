#include <connection_config/write.hpp>

#include <json/write.hpp>

namespace velmorine::connection_config {

std::string& ObjectWriter::key(std::string_view key) {
  if (!first_) out_.push_back(',');
  first_ = false;
  json::append_string(out_, key);
  out_.push_back(':');
  return out_;
}

namespace {

// Small value writers; each appends one JSON value.
void text(std::string& out, std::string_view value) { json::append_string(out, value); }
void optional_text(std::string& out, const std::optional<std::string>& value) {
  if (value) json::append_string(out, *value);
  else out += "null";
}
void boolean(std::string& out, bool value) { out += value ? "true" : "false"; }

void text_field(ObjectWriter& o, std::string_view key, std::string_view value) { text(o.key(key), value); }
void optional_text_field(ObjectWriter& o, std::string_view key, const std::optional<std::string>& value) {
  optional_text(o.key(key), value);
}
void bool_field(ObjectWriter& o, std::string_view key, bool value) { boolean(o.key(key), value); }
void initial_field(ObjectWriter& o, const std::optional<std::string>& initial) {
  optional_text_field(o, "initial", initial);
}
void readonly_field(ObjectWriter& o, bool readonly) { bool_field(o, "readonly", readonly); }

// {"type": tag, "options": {...}} with the payload written by `payload`.
template <class F>
void tagged(std::string& out, std::string_view tag, F&& payload) {
  ObjectWriter o(out);
  o.open();
  text(o.key("type"), tag);
  ObjectWriter inner(o.key("options"));
  inner.open();
  payload(inner);
  inner.close();
  o.close();
}

// {"type": tag} for a choice without settings.
void unit_tagged(std::string& out, std::string_view tag) {
  ObjectWriter o(out);
  o.open();
  text(o.key("type"), tag);
  o.close();
}

void write_ssh_auth(std::string& out, const SshAuth& auth) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, SshPasswordAuth>) {
          tagged(out, "password", [&](ObjectWriter& p) { text_field(p, "password", a.password); });
        } else if constexpr (std::is_same_v<A, SshKeyAuth>) {
          tagged(out, "key", [&](ObjectWriter& p) {
            text_field(p, "key", a.key);
            optional_text_field(p, "password", a.password);
          });
        } else {
          tagged(out, "agent", [&](ObjectWriter& p) { optional_text_field(p, "agent_endpoint", a.agent_endpoint); });
        }
      },
      auth);
}

void write_http_auth(std::string& out, const std::variant<HttpNoAuth, HttpPasswordAuth, HttpJwtAuth>& auth) {
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, HttpNoAuth>) {
          unit_tagged(out, "none");
        } else if constexpr (std::is_same_v<A, HttpPasswordAuth>) {
          tagged(out, "password", [&](ObjectWriter& p) { text_field(p, "password", a.password); });
        } else {
          tagged(out, "jwt", [&](ObjectWriter& p) { text_field(p, "token", a.token); });
        }
      },
      auth);
}

// Opens the "options" member of the configuration object and writes the
// record's members through `members`.
template <class F>
void options_member(ObjectWriter& object, F&& members) {
  ObjectWriter record(object.key("options"));
  record.open();
  members(record);
  record.close();
}

template <class R>
void write_path_record(ObjectWriter& object, const R& r) {
  options_member(object, [&](ObjectWriter& o) {
    text_field(o, "path", r.path);
    readonly_field(o, r.readonly);
    initial_field(o, r.initial);
  });
}

template <class R>
void write_clickhouse_record(ObjectWriter& object, const R& r) {
  options_member(object, [&](ObjectWriter& o) {
    write_http_protocol_field(o, r.protocol);
    text_field(o, "host", r.host);
    write_port_field(o, r.port);
    text_field(o, "user", r.user);
    text_field(o, "password", r.password);
    text_field(o, "database", r.database);
    readonly_field(o, r.readonly);
    write_proxy_field(o, r.proxy);
  });
}

template <class R>
void write_trino_record(ObjectWriter& object, const R& r) {
  options_member(object, [&](ObjectWriter& o) {
    write_http_protocol_field(o, r.protocol);
    text_field(o, "host", r.host);
    write_port_field(o, r.port);
    text_field(o, "user", r.user);
    write_http_auth(o.key("auth"), r.auth);
    text_field(o, "catalog", r.catalog);
    text_field(o, "schema", r.schema);
    bool_field(o, "allow_invalid_certs", r.allow_invalid_certs);
    readonly_field(o, r.readonly);
    write_proxy_field(o, r.proxy);
  });
}

}  // namespace

void write_type_field(ObjectWriter& object, std::string_view display_name) {
  text(object.key("type"), display_name);
}

void write_port_field(ObjectWriter& object, Port port) {
  std::string& out = object.key("port");
  if (port) json::append_unsigned(out, *port);
  else out += "null";
}

void write_proxy_field(ObjectWriter& object, const std::optional<ProxyConfig>& proxy) {
  std::string& out = object.key("proxy");
  if (!proxy) {
    out += "null";
    return;
  }
  const SshProxyConfig& ssh = std::get<SshProxyConfig>(*proxy);
  tagged(out, "ssh", [&](ObjectWriter& o) {
    text_field(o, "host", ssh.host);
    write_port_field(o, ssh.port);
    text_field(o, "user", ssh.user);
    write_ssh_auth(o.key("auth"), ssh.auth);
  });
}

void write_tls_config_field(ObjectWriter& object, const TlsConfig& config) {
  ObjectWriter o(object.key("config"));
  o.open();
  optional_text_field(o, "cert", config.cert);
  optional_text_field(o, "key", config.key);
  optional_text_field(o, "ca", config.ca);
  o.close();
}

void write_postgres_tls_field(ObjectWriter& object, const PostgresTlsConfig& tls) {
  ObjectWriter o(object.key("tls"));
  o.open();
  text_field(o, "mode", postgres_tls_mode_name(tls.mode));
  write_tls_config_field(o, tls.config);
  o.close();
}

void write_mysql_tls_field(ObjectWriter& object, const MySqlTlsConfig& tls) {
  ObjectWriter o(object.key("tls"));
  o.open();
  text_field(o, "mode", mysql_tls_mode_name(tls.mode));
  write_tls_config_field(o, tls.config);
  o.close();
}

void write_redis_tls_field(ObjectWriter& object, const RedisTlsConfig& tls) {
  ObjectWriter o(object.key("tls"));
  o.open();
  bool_field(o, "enabled", tls.enabled);
  bool_field(o, "insecure", tls.insecure);
  write_tls_config_field(o, tls.config);
  o.close();
}

void write_http_protocol_field(ObjectWriter& object, HttpProtocol protocol) {
  text_field(object, "protocol", protocol == HttpProtocol::Http ? "http" : "https");
}

void write_path_config_options(ObjectWriter& object, const SqliteConfig& r) { write_path_record(object, r); }
void write_path_config_options(ObjectWriter& object, const PGliteConfig& r) { write_path_record(object, r); }
void write_path_config_options(ObjectWriter& object, const DuckDbConfig& r) { write_path_record(object, r); }

void write_sqlcipher_options(ObjectWriter& object, const SqlCipherConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    text_field(o, "path", r.path);
    readonly_field(o, r.readonly);
    text_field(o, "key", r.key);
    initial_field(o, r.initial);
  });
}

void write_chdb_options(ObjectWriter& object, const ChDbConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    text_field(o, "path", r.path);
    text_field(o, "database", r.database);
    readonly_field(o, r.readonly);
    initial_field(o, r.initial);
  });
}

void write_postgres_options(ObjectWriter& object, const PostgresConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    optional_text_field(o, "host", r.host);
    write_port_field(o, r.port);
    text_field(o, "user", r.user);
    text_field(o, "password", r.password);
    text_field(o, "database", r.database);
    readonly_field(o, r.readonly);
    initial_field(o, r.initial);
    write_postgres_tls_field(o, r.tls);
    write_proxy_field(o, r.proxy);
  });
}

void write_questdb_options(ObjectWriter& object, const QuestDbConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    text_field(o, "protocol", "pgwire");
    optional_text_field(o, "host", r.host);
    write_port_field(o, r.port);
    text_field(o, "user", r.user);
    text_field(o, "password", r.password);
    readonly_field(o, r.readonly);
    write_postgres_tls_field(o, r.tls);
    write_proxy_field(o, r.proxy);
  });
}

void write_mysql_options(ObjectWriter& object, const MySqlConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    optional_text_field(o, "host", r.host);
    write_port_field(o, r.port);
    text_field(o, "user", r.user);
    optional_text_field(o, "password", r.password);
    optional_text_field(o, "database", r.database);
    readonly_field(o, r.readonly);
    initial_field(o, r.initial);
    write_mysql_tls_field(o, r.tls);
    write_proxy_field(o, r.proxy);
  });
}

void write_manticore_search_options(ObjectWriter& object, const ManticoreSearchConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    optional_text_field(o, "host", r.host);
    write_port_field(o, r.port);
    readonly_field(o, r.readonly);
    initial_field(o, r.initial);
    write_mysql_tls_field(o, r.tls);
    write_proxy_field(o, r.proxy);
  });
}

void write_mssql_options(ObjectWriter& object, const MsSqlConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    optional_text_field(o, "host", r.host);
    write_port_field(o, r.port);
    std::string& auth = o.key("auth");
    if (const auto* sql = std::get_if<MsSqlServerAuth>(&r.auth)) {
      tagged(auth, "sqlserver", [&](ObjectWriter& p) {
        text_field(p, "user", sql->user);
        text_field(p, "password", sql->password);
      });
    } else {
      unit_tagged(auth, "integrated");
    }
    text_field(o, "database", r.database);
    readonly_field(o, r.readonly);
    initial_field(o, r.initial);
  });
}

void write_korvanta_options(ObjectWriter& object, const KorvantaConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    optional_text_field(o, "host", r.host);
    write_port_field(o, r.port);
    text_field(o, "path", r.path);
    text_field(o, "password", r.password);
    readonly_field(o, r.readonly);
    initial_field(o, r.initial);
    write_proxy_field(o, r.proxy);
  });
}

void write_clickhouse_databend_options(ObjectWriter& object, const ClickHouseConfig& r) {
  write_clickhouse_record(object, r);
}
void write_clickhouse_databend_options(ObjectWriter& object, const DatabendConfig& r) {
  write_clickhouse_record(object, r);
}

void write_databricks_options(ObjectWriter& object, const DatabricksConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    write_http_protocol_field(o, r.protocol);
    text_field(o, "host", r.host);
    write_port_field(o, r.port);
    text_field(o, "http_path", r.http_path);
    const auto& token = std::get<DatabricksTokenAuth>(r.auth);
    tagged(o.key("auth"), "token", [&](ObjectWriter& p) { text_field(p, "token", token.token); });
    optional_text_field(o, "catalog", r.catalog);
    optional_text_field(o, "schema", r.schema);
    bool_field(o, "allow_invalid_certs", r.allow_invalid_certs);
    readonly_field(o, r.readonly);
    write_proxy_field(o, r.proxy);
  });
}

void write_rqlite_options(ObjectWriter& object, const RqliteConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    bool_field(o, "https", r.https);
    optional_text_field(o, "host", r.host);
    write_port_field(o, r.port);
    optional_text_field(o, "user", r.user);
    optional_text_field(o, "password", r.password);
    bool_field(o, "allow_invalid_certs", r.allow_invalid_certs);
    readonly_field(o, r.readonly);
    write_proxy_field(o, r.proxy);
  });
}

void write_trino_presto_options(ObjectWriter& object, const TrinoConfig& r) { write_trino_record(object, r); }
void write_trino_presto_options(ObjectWriter& object, const PrestoConfig& r) { write_trino_record(object, r); }

void write_bigquery_options(ObjectWriter& object, const BigQueryConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    optional_text_field(o, "project_id", r.project_id);
    optional_text_field(o, "dataset", r.dataset);
    const auto& key = std::get<BigQueryJsonKeyAuth>(r.auth);
    tagged(o.key("auth"), "jsonkey", [&](ObjectWriter& p) { optional_text_field(p, "content", key.content); });
    readonly_field(o, r.readonly);
  });
}

void write_cloudflare_d1_options(ObjectWriter& object, const CloudflareD1Config& r) {
  options_member(object, [&](ObjectWriter& o) {
    text_field(o, "account_id", r.account_id);
    text_field(o, "database_id", r.database_id);
    text_field(o, "api_token", r.api_token);
    optional_text_field(o, "api_origin", r.api_origin);
    readonly_field(o, r.readonly);
  });
}

void write_workers_analytics_engine_options(ObjectWriter& object, const WorkersAnalyticsEngineConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    text_field(o, "account_id", r.account_id);
    text_field(o, "api_token", r.api_token);
    readonly_field(o, r.readonly);
  });
}

void write_r2sql_options(ObjectWriter& object, const R2SqlConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    text_field(o, "account_id", r.account_id);
    text_field(o, "bucket_name", r.bucket_name);
    text_field(o, "api_token", r.api_token);
    readonly_field(o, r.readonly);
  });
}

void write_turso_options(ObjectWriter& object, const TursoConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    std::string& database = o.key("database");
    std::visit(
        [&](const auto& d) {
          using D = std::decay_t<decltype(d)>;
          if constexpr (std::is_same_v<D, TursoLibSqlDatabase>) {
            // Always "libsql", also for a database read with the tag "file".
            tagged(database, "libsql", [&](ObjectWriter& p) { text_field(p, "path", d.path); });
          } else if constexpr (std::is_same_v<D, TursoLocalDatabase>) {
            tagged(database, "turso", [&](ObjectWriter& p) {
              text_field(p, "path", d.path);
              std::string& enc = p.key("encryption");
              if (!d.encryption) {
                enc += "null";
                return;
              }
              ObjectWriter e(enc);
              e.open();
              text_field(e, "cipher", d.encryption->cipher);
              text_field(e, "key", d.encryption->key);
              e.close();
            });
          } else {
            tagged(database, "remote", [&](ObjectWriter& p) {
              text_field(p, "url", d.url);
              text_field(p, "token", d.token);
            });
          }
        },
        r.database);
    readonly_field(o, r.readonly);
    initial_field(o, r.initial);
  });
}

void write_cloudflare_kv_options(ObjectWriter& object, const CloudflareKvConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    text_field(o, "account_id", r.account_id);
    text_field(o, "api_token", r.api_token);
    text_field(o, "default_namespace", r.default_namespace);
    readonly_field(o, r.readonly);
  });
}

void write_redis_options(ObjectWriter& object, const RedisConfig& r) {
  options_member(object, [&](ObjectWriter& o) {
    optional_text_field(o, "host", r.host);
    write_port_field(o, r.port);
    optional_text_field(o, "username", r.username);
    optional_text_field(o, "password", r.password);
    readonly_field(o, r.readonly);
    write_redis_tls_field(o, r.tls);
    write_proxy_field(o, r.proxy);
  });
}

void write_s3_options(ObjectWriter& object, const S3Config& r) {
  options_member(object, [&](ObjectWriter& o) {
    text_field(o, "access_key", r.access_key);
    text_field(o, "secret_key", r.secret_key);
    text_field(o, "endpoint", r.endpoint);
    text_field(o, "region", r.region);
    text_field(o, "default_bucket", r.default_bucket);
    bool_field(o, "list_all_buckets", r.list_all_buckets);
    readonly_field(o, r.readonly);
  });
}

namespace {

template <std::size_t I>
void write_options_of(ObjectWriter& object, const ConnectionOptions& options) {
  const auto& r = std::get<I>(options);
  using R = std::decay_t<decltype(r)>;
  if constexpr (std::is_same_v<R, SqliteConfig> || std::is_same_v<R, PGliteConfig> ||
                std::is_same_v<R, DuckDbConfig>) write_path_config_options(object, r);
  else if constexpr (std::is_same_v<R, SqlCipherConfig>) write_sqlcipher_options(object, r);
  else if constexpr (std::is_same_v<R, ChDbConfig>) write_chdb_options(object, r);
  else if constexpr (std::is_same_v<R, PostgresConfig>) write_postgres_options(object, r);
  else if constexpr (std::is_same_v<R, QuestDbConfig>) write_questdb_options(object, r);
  else if constexpr (std::is_same_v<R, MySqlConfig>) write_mysql_options(object, r);
  else if constexpr (std::is_same_v<R, ManticoreSearchConfig>) write_manticore_search_options(object, r);
  else if constexpr (std::is_same_v<R, MsSqlConfig>) write_mssql_options(object, r);
  else if constexpr (std::is_same_v<R, KorvantaConfig>) write_korvanta_options(object, r);
  else if constexpr (std::is_same_v<R, ClickHouseConfig> || std::is_same_v<R, DatabendConfig>)
    write_clickhouse_databend_options(object, r);
  else if constexpr (std::is_same_v<R, DatabricksConfig>) write_databricks_options(object, r);
  else if constexpr (std::is_same_v<R, RqliteConfig>) write_rqlite_options(object, r);
  else if constexpr (std::is_same_v<R, TrinoConfig> || std::is_same_v<R, PrestoConfig>)
    write_trino_presto_options(object, r);
  else if constexpr (std::is_same_v<R, BigQueryConfig>) write_bigquery_options(object, r);
  else if constexpr (std::is_same_v<R, CloudflareD1Config>) write_cloudflare_d1_options(object, r);
  else if constexpr (std::is_same_v<R, WorkersAnalyticsEngineConfig>)
    write_workers_analytics_engine_options(object, r);
  else if constexpr (std::is_same_v<R, R2SqlConfig>) write_r2sql_options(object, r);
  else if constexpr (std::is_same_v<R, TursoConfig>) write_turso_options(object, r);
  else if constexpr (std::is_same_v<R, CloudflareKvConfig>) write_cloudflare_kv_options(object, r);
  else if constexpr (std::is_same_v<R, RedisConfig>) write_redis_options(object, r);
  else write_s3_options(object, r);
}

template <std::size_t... I>
void write_options(ObjectWriter& object, const ConnectionOptions& options, std::index_sequence<I...>) {
  using Writer = void (*)(ObjectWriter&, const ConnectionOptions&);
  static constexpr Writer writers[] = {&write_options_of<I>...};
  writers[options.index()](object, options);
}

}  // namespace

void serialize_connection_config(const ConnectionConfig& config, std::string& out) {
  ObjectWriter object(out);
  object.open();
  write_type_field(object, config.type_name());
  write_options(object, config.options, std::make_index_sequence<connection_kind_count>{});
  object.close();
}

std::string serialize_connection_config(const ConnectionConfig& config) {
  std::string out;
  serialize_connection_config(config, out);
  return out;
}

void serialize_connection_item_result(const ConnectionItemResult& item, std::string& out) {
  ObjectWriter object(out);
  object.open();
  text_field(object, "cid", item.cid);
  text_field(object, "name", item.name);
  serialize_connection_config(item.config, object.key("config"));
  object.close();
}

std::string serialize_connection_item_result(const ConnectionItemResult& item) {
  std::string out;
  serialize_connection_item_result(item, out);
  return out;
}

}  // namespace velmorine::connection_config
