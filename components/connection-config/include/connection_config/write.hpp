// The compact JSON form of every configuration record: no white space, keys
// in declaration order and always present, none written as null, a tagged
// choice as {"type": tag, "options": settings} ({"type": tag} alone for a
// choice without settings), a plain enumeration as its name. Writing cannot
// fail: every value of these records has a JSON form.
#pragma once

#include <string>
#include <string_view>

#include <connection_config/connection_config.hpp>

namespace velmorine::connection_config {

// An object being written: field writers emit "," before every member but
// the first. open() writes "{", close() writes "}".
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) {}
  ObjectWriter& open() {
    out_.push_back('{');
    first_ = true;
    return *this;
  }
  void close() { out_.push_back('}'); }
  // Writes the separator and `"key":`; the caller appends the value.
  std::string& key(std::string_view key);
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool first_ = true;
};

// The whole configuration: {"type": display name, "options": record}.
void serialize_connection_config(const ConnectionConfig& config, std::string& out);
std::string serialize_connection_config(const ConnectionConfig& config);

// {"cid", "name", "config"}.
void serialize_connection_item_result(const ConnectionItemResult& item, std::string& out);
std::string serialize_connection_item_result(const ConnectionItemResult& item);

// Members shared by the records' writers.
void write_type_field(ObjectWriter& object, std::string_view display_name);
void write_port_field(ObjectWriter& object, Port port);
void write_proxy_field(ObjectWriter& object, const std::optional<ProxyConfig>& proxy);
void write_postgres_tls_field(ObjectWriter& object, const PostgresTlsConfig& tls);
void write_mysql_tls_field(ObjectWriter& object, const MySqlTlsConfig& tls);
void write_redis_tls_field(ObjectWriter& object, const RedisTlsConfig& tls);
void write_tls_config_field(ObjectWriter& object, const TlsConfig& config);
void write_http_protocol_field(ObjectWriter& object, HttpProtocol protocol);

// The "options" member of each kind, written after "type".
void write_path_config_options(ObjectWriter& object, const SqliteConfig& record);
void write_path_config_options(ObjectWriter& object, const PGliteConfig& record);
void write_path_config_options(ObjectWriter& object, const DuckDbConfig& record);
void write_sqlcipher_options(ObjectWriter& object, const SqlCipherConfig& record);
void write_chdb_options(ObjectWriter& object, const ChDbConfig& record);
void write_postgres_options(ObjectWriter& object, const PostgresConfig& record);
void write_questdb_options(ObjectWriter& object, const QuestDbConfig& record);
void write_mysql_options(ObjectWriter& object, const MySqlConfig& record);
void write_manticore_search_options(ObjectWriter& object, const ManticoreSearchConfig& record);
void write_mssql_options(ObjectWriter& object, const MsSqlConfig& record);
void write_korvanta_options(ObjectWriter& object, const KorvantaConfig& record);
void write_clickhouse_databend_options(ObjectWriter& object, const ClickHouseConfig& record);
void write_clickhouse_databend_options(ObjectWriter& object, const DatabendConfig& record);
void write_databricks_options(ObjectWriter& object, const DatabricksConfig& record);
void write_rqlite_options(ObjectWriter& object, const RqliteConfig& record);
void write_trino_presto_options(ObjectWriter& object, const TrinoConfig& record);
void write_trino_presto_options(ObjectWriter& object, const PrestoConfig& record);
void write_bigquery_options(ObjectWriter& object, const BigQueryConfig& record);
void write_cloudflare_d1_options(ObjectWriter& object, const CloudflareD1Config& record);
void write_workers_analytics_engine_options(ObjectWriter& object,
                                            const WorkersAnalyticsEngineConfig& record);
void write_r2sql_options(ObjectWriter& object, const R2SqlConfig& record);
void write_turso_options(ObjectWriter& object, const TursoConfig& record);
void write_cloudflare_kv_options(ObjectWriter& object, const CloudflareKvConfig& record);
void write_redis_options(ObjectWriter& object, const RedisConfig& record);
void write_s3_options(ObjectWriter& object, const S3Config& record);

}  // namespace velmorine::connection_config
