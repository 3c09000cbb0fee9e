// The writers are thin: every record's written form comes from its
// declaration in json_schema.hpp, so reading and writing share one table.
#include <connection_config/write.hpp>

#include <connection_config/json_schema.hpp>

namespace velmorine::connection_config {

std::string& ObjectWriter::key(std::string_view key) {
  if (!first_) out_.push_back(',');
  first_ = false;
  json::append_string(out_, key);
  out_.push_back(':');
  return out_;
}

namespace {

template <class R>
void write_member(ObjectWriter& object, std::string_view key, const R& record) {
  json::write(object.key(key), record);
}

}  // namespace

void write_type_field(ObjectWriter& object, std::string_view display_name) {
  json::append_string(object.key("type"), display_name);
}

void write_port_field(ObjectWriter& object, Port port) { write_member(object, "port", port); }
void write_proxy_field(ObjectWriter& object, const std::optional<ProxyConfig>& proxy) {
  write_member(object, "proxy", proxy);
}
void write_postgres_tls_field(ObjectWriter& object, const PostgresTlsConfig& tls) { write_member(object, "tls", tls); }
void write_mysql_tls_field(ObjectWriter& object, const MySqlTlsConfig& tls) { write_member(object, "tls", tls); }
void write_redis_tls_field(ObjectWriter& object, const RedisTlsConfig& tls) { write_member(object, "tls", tls); }
void write_tls_config_field(ObjectWriter& object, const TlsConfig& config) { write_member(object, "config", config); }
void write_http_protocol_field(ObjectWriter& object, HttpProtocol protocol) {
  write_member(object, "protocol", protocol);
}

#define OPTIONS_WRITER(function, Record) \
  void function(ObjectWriter& object, const Record& record) { write_member(object, "options", record); }

OPTIONS_WRITER(write_path_config_options, SqliteConfig)
OPTIONS_WRITER(write_path_config_options, PGliteConfig)
OPTIONS_WRITER(write_path_config_options, DuckDbConfig)
OPTIONS_WRITER(write_sqlcipher_options, SqlCipherConfig)
OPTIONS_WRITER(write_chdb_options, ChDbConfig)
OPTIONS_WRITER(write_postgres_options, PostgresConfig)
OPTIONS_WRITER(write_questdb_options, QuestDbConfig)
OPTIONS_WRITER(write_mysql_options, MySqlConfig)
OPTIONS_WRITER(write_manticore_search_options, ManticoreSearchConfig)
OPTIONS_WRITER(write_mssql_options, MsSqlConfig)
OPTIONS_WRITER(write_korvanta_options, KorvantaConfig)
OPTIONS_WRITER(write_clickhouse_databend_options, ClickHouseConfig)
OPTIONS_WRITER(write_clickhouse_databend_options, DatabendConfig)
OPTIONS_WRITER(write_databricks_options, DatabricksConfig)
OPTIONS_WRITER(write_rqlite_options, RqliteConfig)
OPTIONS_WRITER(write_trino_presto_options, TrinoConfig)
OPTIONS_WRITER(write_trino_presto_options, PrestoConfig)
OPTIONS_WRITER(write_bigquery_options, BigQueryConfig)
OPTIONS_WRITER(write_cloudflare_d1_options, CloudflareD1Config)
OPTIONS_WRITER(write_workers_analytics_engine_options, WorkersAnalyticsEngineConfig)
OPTIONS_WRITER(write_r2sql_options, R2SqlConfig)
OPTIONS_WRITER(write_turso_options, TursoConfig)
OPTIONS_WRITER(write_cloudflare_kv_options, CloudflareKvConfig)
OPTIONS_WRITER(write_redis_options, RedisConfig)
OPTIONS_WRITER(write_s3_options, S3Config)

#undef OPTIONS_WRITER

void serialize_connection_config(const ConnectionConfig& config, std::string& out) {
  ObjectWriter object(out);
  object.open();
  write_type_field(object, config.type_name());
  std::visit([&](const auto& record) { write_member(object, "options", record); }, config.options);
  object.close();
}

std::string serialize_connection_config(const ConnectionConfig& config) {
  std::string out;
  serialize_connection_config(config, out);
  return out;
}

void serialize_connection_item_result(const ConnectionItemResult& item, std::string& out) {
  json::write(out, item);
}

std::string serialize_connection_item_result(const ConnectionItemResult& item) {
  std::string out;
  serialize_connection_item_result(item, out);
  return out;
}

}  // namespace velmorine::connection_config

namespace velmorine::json {

void Schema<connection_config::ConnectionConfig>::write(std::string& out,
                                                        const connection_config::ConnectionConfig& config) {
  connection_config::serialize_connection_config(config, out);
}

}  // namespace velmorine::json
