// ConnectionConfig: which of the 27 kinds a connection is, with that kind's
// options record. The variant's index is the kind's index, so the kind and
// the record can never disagree; PostgreSQL and CockroachDB both hold a
// PostgresConfig, MySQL and MariaDB both a MySqlConfig.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

#include <connection_config/kinds.hpp>
#include <connection_config/options.hpp>

namespace velmorine::connection_config {

using ConnectionOptions = std::variant<
    SqliteConfig,                  // 0 SQLite
    SqlCipherConfig,               // 1 SQLCipher
    PostgresConfig,                // 2 PostgreSQL
    PGliteConfig,                  // 3 PGlite
    PostgresConfig,                // 4 CockroachDB
    QuestDbConfig,                 // 5 QuestDB
    MySqlConfig,                   // 6 MySQL
    MySqlConfig,                   // 7 MariaDB
    ManticoreSearchConfig,         // 8 Manticore Search
    MsSqlConfig,                   // 9 MSSQL
    ClickHouseConfig,              // 10 ClickHouse
    ChDbConfig,                    // 11 chDB
    DatabendConfig,                // 12 Databend
    BigQueryConfig,                // 13 BigQuery
    TrinoConfig,                   // 14 Trino
    PrestoConfig,                  // 15 Presto
    DatabricksConfig,              // 16 Databricks
    DuckDbConfig,                  // 17 DuckDB
    TursoConfig,                   // 18 Turso
    RqliteConfig,                  // 19 Rqlite
    KorvantaConfig,                // 20 Korvanta
    CloudflareD1Config,            // 21 Cloudflare D1
    WorkersAnalyticsEngineConfig,  // 22 Workers Analytics Engine
    R2SqlConfig,                   // 23 R2 SQL
    CloudflareKvConfig,            // 24 Cloudflare Workers KV
    RedisConfig,                   // 25 Redis
    S3Config>;                     // 26 S3

static_assert(std::variant_size_v<ConnectionOptions> == connection_kind_count);

// The record type a kind holds.
template <ConnectionKind K>
using OptionsOf = std::variant_alternative_t<static_cast<std::size_t>(K), ConnectionOptions>;

struct ConnectionConfig {
  ConnectionOptions options;

  ConnectionConfig() : options(std::in_place_index<0>) {}
  explicit ConnectionConfig(ConnectionOptions o) : options(std::move(o)) {}

  // Builds the configuration of kind K: of<ConnectionKind::MariaDB>(MySqlConfig{...}).
  template <ConnectionKind K>
  static ConnectionConfig of(OptionsOf<K> record) {
    return ConnectionConfig(
        ConnectionOptions(std::in_place_index<static_cast<std::size_t>(K)>, std::move(record)));
  }

  ConnectionKind kind() const { return static_cast<ConnectionKind>(options.index()); }
  std::string_view type_name() const { return display_name(kind()); }

  template <ConnectionKind K>
  OptionsOf<K>& get() { return std::get<static_cast<std::size_t>(K)>(options); }
  template <ConnectionKind K>
  const OptionsOf<K>& get() const { return std::get<static_cast<std::size_t>(K)>(options); }

  // The record when it is of type R, whatever kind holds it (PostgresConfig
  // for PostgreSQL and CockroachDB alike); null otherwise.
  template <class R>
  const R* options_if() const {
    return std::visit(
        [](const auto& record) -> const R* {
          if constexpr (std::is_same_v<std::decay_t<decltype(record)>, R>) return &record;
          else return nullptr;
        },
        options);
  }
  template <class R>
  R* options_if() {
    return const_cast<R*>(std::as_const(*this).template options_if<R>());
  }

  bool operator==(const ConnectionConfig&) const = default;
};

// One stored connection as the pages see it.
struct ConnectionItemResult {
  std::string cid;
  std::string name;
  ConnectionConfig config;
  bool operator==(const ConnectionItemResult&) const = default;
};

}  // namespace velmorine::connection_config
