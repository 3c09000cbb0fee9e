// Every kind through every list derived from the table of kinds: the name
// lookups, the records' variant, the readers and the writer on each road, the
// secret walk. A kind that one of them misses fails here, and so does a
// kind's file whose field table misses a member or a secret mark that its
// sample shows.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <connection_config/read.hpp>
#include <connection_config/samples.hpp>
#include <connection_config/secrets.hpp>
#include <connection_config/write.hpp>

#include "support/by_kind.hpp"
#include "support/json_values.hpp"

namespace cc = velmorine::connection_config;
using cc::ConnectionKind;
using conncfg_test::ByKind;
using K = ConnectionKind;

namespace {

// A new connection's record of every kind, in kind order.
template <std::size_t... I>
std::vector<cc::ConnectionConfig> default_configs(std::index_sequence<I...>) {
  return {cc::ConnectionConfig(cc::ConnectionOptions(std::in_place_index<I>))...};
}
std::vector<cc::ConnectionConfig> every_kind() {
  return default_configs(std::make_index_sequence<cc::connection_kind_count>{});
}

// The texts of the samples: no key or fixed name of any record equals them.
const std::string sample_text = "plain text";
const std::string sample_secret = "secret text";

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string text_of(const cc::ReadResult<cc::ConnectionConfig>& read) {
  return read ? "ok " + cc::serialize_connection_config(*read) : read.error().message();
}

}  // namespace

TEST(ByKind, NamesFindTheirKind) {
  for (const auto& info : cc::kinds) {
    EXPECT_EQ(cc::find_connection_kind(info.name), info.kind) << info.name;
    auto read = cc::connection_kind_from_name(info.name);
    ASSERT_TRUE(read) << info.name;
    EXPECT_EQ(*read, info.kind);
    if (!info.alias.empty()) {
      EXPECT_EQ(cc::find_connection_kind(info.alias), info.kind) << info.alias;
    }
    auto sql = cc::sql_engine_kind(info.kind);
    EXPECT_EQ(sql.has_value(), info.family == cc::KindFamily::Sql) << info.name;
    EXPECT_EQ(cc::find_sql_engine_kind(info.name), sql) << info.name;
    if (sql) {
      EXPECT_EQ(cc::display_name(*sql), info.name);
      auto db = cc::db_kind_from_value(conncfg_test::parse_value("\"" + std::string(info.name) + "\""));
      ASSERT_TRUE(db) << info.name;
      EXPECT_EQ(*db, *sql);
    }
  }
}

namespace {

// Each configuration (one per kind, in kind order) written and read back on
// every road gives the same text again.
void round_trip_on_every_road(const std::vector<cc::ConnectionConfig>& configs) {
  ASSERT_EQ(configs.size(), cc::connection_kind_count);
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const auto& config = configs[i];
    const auto kind = static_cast<ConnectionKind>(i);
    ASSERT_EQ(config.kind(), kind);
    EXPECT_EQ(config.type_name(), cc::kinds[i].name);
    const std::string written = cc::serialize_connection_config(config);
    const std::string expected = "ok " + written;
    auto back = cc::connection_config_from_json(written);
    ASSERT_TRUE(back) << written;
    EXPECT_TRUE(*back == config) << "read back differs: " << written;
    EXPECT_EQ(text_of(cc::connection_config_from_json(written)), expected);
    EXPECT_EQ(text_of(cc::connection_config_from_value(conncfg_test::parse_value(written))), expected);
    // The options alone, and the array form, and "options" before "type".
    const auto parsed = conncfg_test::parse_value(written);
    const auto* options = parsed.find("options");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(text_of(cc::connection_options_from_value(kind, *options)), expected);
    EXPECT_EQ(text_of(cc::connection_config_from_content(kind, *options)), expected);
    const std::size_t at = written.find("\"options\":") + 10;
    const std::string options_text = written.substr(at, written.size() - 1 - at);
    const std::string type_text = "\"" + std::string(cc::kinds[i].name) + "\"";
    EXPECT_EQ(text_of(cc::connection_config_from_value(conncfg_test::parse_value("[" + type_text + "," + options_text + "]"))),
              expected);
    EXPECT_EQ(text_of(cc::connection_config_from_json("{\"options\":" + options_text + ",\"type\":" + type_text + "}")),
              expected);
    if (cc::kinds[i].alias.empty()) continue;
    EXPECT_EQ(text_of(cc::connection_config_from_json("{\"type\":\"" + std::string(cc::kinds[i].alias) +
                                                      "\",\"options\":" + options_text + "}")),
              expected);
  }
}

}  // namespace

TEST(ByKind, EveryRecordRoundTripsOnEveryRoad) { round_trip_on_every_road(every_kind()); }

// A sample sets every member, so a member missing from its field table would
// come back with its default.
TEST(ByKind, EverySampleRoundTripsOnEveryRoad) {
  const auto samples = cc::sample_configs(sample_text, sample_secret);
  for (const auto& sample : samples)
    EXPECT_EQ(cc::serialize_connection_config(sample).find("null"), std::string::npos)
        << sample.type_name() << ": a sample leaves no optional part out";
  round_trip_on_every_road(samples);
}

TEST(ByKind, SecretFieldsOfEveryKind) {
  using Paths = std::vector<std::string>;
  const Paths proxy = {"proxy[ssh].auth[password].password", "proxy[ssh].auth[key].password"};
  auto with_proxy = [&](Paths first) {
    first.insert(first.end(), proxy.begin(), proxy.end());
    return first;
  };
  const ByKind<Paths> table = {
      {{K::SQLite, K::PGlite, K::ChDB, K::BigQuery, K::DuckDB}, {}},
      {{K::SQLCipher}, {"key"}},
      {{K::PostgreSQL, K::CockroachDB, K::QuestDB, K::MySQL, K::MariaDB, K::ClickHouse, K::Databend, K::Rqlite,
        K::Korvanta, K::Redis},
       with_proxy({"password"})},
      {{K::ManticoreSearch}, proxy},
      {{K::MSSQL}, {"auth[sqlserver].password"}},
      {{K::Trino, K::Presto}, with_proxy({"auth[password].password", "auth[jwt].token"})},
      {{K::Databricks}, with_proxy({"auth[token].token"})},
      {{K::Turso}, {"database[turso].encryption.key", "database[remote].token"}},
      {{K::CloudflareD1, K::WorkersAnalyticsEngine, K::R2Sql, K::CloudflareKv}, {"api_token"}},
      {{K::S3}, {"access_key", "secret_key"}},
  };
  auto expected = conncfg_test::expand(table);
  ASSERT_TRUE(expected);
  for (std::size_t i = 0; i < cc::connection_kind_count; ++i)
    if ((*expected)[i]) {
      EXPECT_EQ(cc::secret_field_paths(static_cast<ConnectionKind>(i)), *(*expected)[i]) << cc::kinds[i].name;
    }
}

// Every secret text of a kind's sample is one the walk finds, and the walk
// finds nothing else: a field its file forgot to mark fails here.
TEST(ByKind, SecretMarksMatchEverySample) {
  for (auto sample : cc::sample_configs(sample_text, sample_secret)) {
    const std::string written = cc::serialize_connection_config(sample);
    const auto texts = cc::secret_texts(sample);
    EXPECT_EQ(texts.size(), count_of(written, "\"" + sample_secret + "\"")) << written;
    for (const auto* text : texts) EXPECT_EQ(*text, sample_secret) << written;
    EXPECT_EQ(texts.empty(), cc::secret_field_paths(sample.kind()).empty()) << written;
  }
}

TEST(ByKind, SecretWalkFindsThePresentTextsInOrder) {
  // S3 holds two texts always; a PostgreSQL record its password, then the
  // proxy's password; a remote Turso database its token.
  auto s3 = cc::ConnectionConfig::of<K::S3>(cc::S3Config{.access_key = "a", .secret_key = "b", .endpoint = "e"});
  auto texts = cc::secret_texts(s3);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(*texts[0], "a");
  EXPECT_EQ(*texts[1], "b");

  cc::PostgresConfig pg;
  pg.user = "env:USER";
  pg.password = "p";
  pg.proxy = cc::ProxyConfig(cc::SshProxyConfig{.host = "h", .user = "u", .auth = cc::SshPasswordAuth{"q"}});
  auto config = cc::ConnectionConfig::of<K::CockroachDB>(pg);
  texts = cc::secret_texts(config);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(*texts[0], "p");
  EXPECT_EQ(*texts[1], "q");

  auto turso = cc::ConnectionConfig::of<K::Turso>(cc::TursoConfig{.database = cc::TursoRemoteDatabase{"u", "t"}});
  texts = cc::secret_texts(turso);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(*texts[0], "t");
}

TEST(ByKind, FileKinds) {
  const ByKind<bool> table = {
      {{K::SQLite, K::SQLCipher, K::PGlite, K::ChDB, K::DuckDB}, true},
      {{K::PostgreSQL, K::CockroachDB, K::QuestDB, K::MySQL, K::MariaDB, K::ManticoreSearch, K::MSSQL, K::ClickHouse,
        K::Databend, K::BigQuery, K::Trino, K::Presto, K::Databricks, K::Turso, K::Rqlite, K::Korvanta,
        K::CloudflareD1, K::WorkersAnalyticsEngine, K::R2Sql, K::CloudflareKv, K::Redis, K::S3},
       false},
  };
  auto expected = conncfg_test::expand(table);
  ASSERT_TRUE(expected);
  for (std::size_t i = 0; i < cc::connection_kind_count; ++i)
    if ((*expected)[i]) {
      EXPECT_EQ(cc::kinds[i].file_based, *(*expected)[i]) << cc::kinds[i].name;
    }
}
