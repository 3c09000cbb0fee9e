// Every kind written by serialize_connection_config reads back to an equal
// configuration from stored text, from a command argument in both forms,
// and from stored text whose options come first.
#include <gtest/gtest.h>

#include <set>

#include <connection_config/read.hpp>
#include <connection_config/samples.hpp>
#include <connection_config/write.hpp>

#include "support/adapter.hpp"
#include "support/json_values.hpp"

namespace cc = velmorine::connection_config;
using cc::ConnectionConfig;
using cc::ConnectionKind;
using K = ConnectionKind;

namespace {

// TLS texts that need escaping in JSON: newlines in the first, a tab and a quote in the second.
// The third is empty, and it must come back as an empty text and not as an absent one.
cc::TlsConfig material() { return {"-----BEGIN CERTIFICATE-----\nMII\n-----END CERTIFICATE-----\n", "k\te\"y", ""}; }

// Builds an SSH proxy around the given auth. Port 2222 applies unless the caller passes another,
// and std::nullopt gives a proxy without a port, which is written as null.
cc::ProxyConfig proxy(cc::SshAuth auth, cc::Port port = 2222) {
  return cc::SshProxyConfig{"bastion", port, "jump", std::move(auth)};
}

// Every kind's own sample with unusual texts, then pinned configurations of
// the known kinds: every optional value set in other ways, and the defaults
// of a new connection.
std::vector<ConnectionConfig> samples() {
  // Mixes a non-ASCII letter, a backslash, a quote, a slash and control characters, so every text
  // has to survive escaping and parsing. The space after \x01 matters: a hex escape takes in all
  // the hex digits that follow it.
  const std::string odd = "é \\ \" \x01 /\x7f\t\x1f";
  // The samples that cover every kind come first; the rows below only add variety, so a new kind
  // gets its coverage from sample_configs.
  std::vector<ConnectionConfig> out = cc::sample_configs(odd, odd + " secret");
  // The options are filled by position, so the values must follow the member order of each record.
  // Swapping two members of the same type would still compile and would silently test something
  // else.
  out.push_back(ConnectionConfig::of<K::SQLite>({odd, true, "PRAGMA x;"}));
  out.push_back(ConnectionConfig::of<K::SQLCipher>({"/a", false, "secret", ""}));
  out.push_back(ConnectionConfig::of<K::PostgreSQL>(
      {"db", 5432, "u", "env:PW", "d", true, "SET x", {cc::PostgresTlsMode::VerifyFull, material()},
       proxy(cc::SshKeyAuth{"KEY", "phrase"})}));
  out.push_back(ConnectionConfig::of<K::PGlite>({"/data", false, std::nullopt}));
  // The port is 0 while the host is absent. Zero has to come back as a number and must not be
  // confused with a missing port; the empty texts likewise stay empty and do not become null.
  out.push_back(ConnectionConfig::of<K::CockroachDB>(
      {std::nullopt, 0, "", "", "", false, std::nullopt, {}, std::nullopt}));
  out.push_back(ConnectionConfig::of<K::QuestDB>(
      {cc::QuestDbProtocol::PgWire, "q", 8812, "admin", "quest", true,
       {cc::PostgresTlsMode::Allow, {}}, proxy(cc::SshPasswordAuth{"pw"}, std::nullopt)}));
  out.push_back(ConnectionConfig::of<K::MySQL>(
      {"m", 3306, "root", "pw", "db", true, "SET a=1", {cc::MySqlTlsMode::RequiredVerify, material()},
       proxy(cc::SshAgentAuth{"/run/agent"})}));
  // The default record of a kind that shares its options type with MySQL, so the kind must be kept
  // by the written type name alone.
  out.push_back(ConnectionConfig::of<K::MariaDB>(cc::MySqlConfig{}));
  out.push_back(ConnectionConfig::of<K::ManticoreSearch>(
      {"mc", 9306, true, "SET wait_timeout = 1;", {cc::MySqlTlsMode::Required, {}}, proxy(cc::SshAgentAuth{})}));
  out.push_back(ConnectionConfig::of<K::MSSQL>(
      {"sql", 1433, cc::MsSqlServerAuth{"sa", "pw"}, "master", true, "SET NOCOUNT ON"}));
  // The other MSSQL auth, together with absent host, port and initial statement, so both
  // alternatives and both states of the optional members are covered.
  out.push_back(ConnectionConfig::of<K::MSSQL>({std::nullopt, std::nullopt, cc::MsSqlIntegratedAuth{}, "", false, std::nullopt}));
  out.push_back(ConnectionConfig::of<K::ClickHouse>(
      {cc::HttpProtocol::Https, "ch", 8443, "default", "pw", "default", true, proxy(cc::SshPasswordAuth{""})}));
  out.push_back(ConnectionConfig::of<K::ChDB>({"/ch", "default", false, "SET a = 1;"}));
  out.push_back(ConnectionConfig::of<K::Databend>(
      {cc::HttpProtocol::Http, "", std::nullopt, "root", "", "", false, std::nullopt}));
  // The key is JSON in itself but is stored as text. It must be written as an escaped string and
  // read back as the same string, not as a nested object.
  out.push_back(ConnectionConfig::of<K::BigQuery>({"proj", "ds", cc::BigQueryJsonKeyAuth{"{\"k\":1}"}, true}));
  out.push_back(ConnectionConfig::of<K::BigQuery>(cc::BigQueryConfig{}));
  out.push_back(ConnectionConfig::of<K::Trino>(
      {cc::HttpProtocol::Https, "t", 443, "user", cc::TrinoAuth(cc::HttpJwtAuth{"jwt"}), "system", "runtime",
       true, false, proxy(cc::SshKeyAuth{"K", std::nullopt})}));
  out.push_back(ConnectionConfig::of<K::Trino>(cc::TrinoConfig{}));
  out.push_back(ConnectionConfig::of<K::Presto>(
      {cc::HttpProtocol::Http, "p", 8080, "user", cc::PrestoAuth(cc::HttpPasswordAuth{"pw"}), "", "", false, true,
       std::nullopt}));
  out.push_back(ConnectionConfig::of<K::Databricks>(
      {cc::HttpProtocol::Https, "dbx", 443, "/sql/1.0/warehouses/x", cc::DatabricksTokenAuth{"tok"}, "main",
       "default", false, true, proxy(cc::SshAgentAuth{})}));
  out.push_back(ConnectionConfig::of<K::DuckDB>({":memory:", false, "INSTALL x;"}));
  out.push_back(ConnectionConfig::of<K::Turso>({cc::TursoLibSqlDatabase{"/l.db"}, true, "SELECT 1"}));
  // The local database with encryption; the row above has the libsql database and the one below
  // the default record.
  out.push_back(ConnectionConfig::of<K::Turso>(
      {cc::TursoLocalDatabase{"/t.db", cc::TursoEncryptionConfig{"aegis-256", "key"}}, false, std::nullopt}));
  out.push_back(ConnectionConfig::of<K::Turso>(cc::TursoConfig{}));
  out.push_back(ConnectionConfig::of<K::Rqlite>(
      {true, "rq", 4001, "u", "p", true, false, proxy(cc::SshPasswordAuth{"x"})}));
  out.push_back(ConnectionConfig::of<K::Korvanta>({"k", 7777, "/db.sqlite", "pw", true, "PRAGMA x", proxy(cc::SshAgentAuth{})}));
  out.push_back(ConnectionConfig::of<K::CloudflareD1>({"acc", "db", "tok", "https://proxy.example", true}));
  out.push_back(ConnectionConfig::of<K::WorkersAnalyticsEngine>({"acc", "tok", false}));
  out.push_back(ConnectionConfig::of<K::R2Sql>({"acc", "bucket", "tok", true}));
  out.push_back(ConnectionConfig::of<K::CloudflareKv>({"acc", "tok", "ns", false}));
  out.push_back(ConnectionConfig::of<K::Redis>(
      {"r", 6379, "default", "pw", true, {true, true, material()}, proxy(cc::SshKeyAuth{"K", "p"})}));
  out.push_back(ConnectionConfig::of<K::Redis>(cc::RedisConfig{}));
  out.push_back(ConnectionConfig::of<K::S3>({"AK", "SK", "https://s3", "auto", "b", true, false}));
  return out;
}

}  // namespace

// Each configuration is written once, and that text is the basis for all four ways of reading.
// Every result must equal the original configuration, so a member that is dropped or changed by
// one reader shows up even if the others keep it.
TEST(RoundTrip, EveryKindFromEverySource) {
  auto configs = samples();
  // Collects the kinds that were really tested, for the count after the loop.
  std::set<ConnectionKind> kinds;
  for (const auto& config : configs) {
    kinds.insert(config.kind());
    std::string text = cc::serialize_connection_config(config);
    // Adds the written text to every failure below, because the loop gives all configurations the
    // same source lines.
    SCOPED_TRACE(text);

    auto from_text = cc::connection_config_from_json(text);
    ASSERT_TRUE(from_text) << from_text.error().message();
    EXPECT_EQ(*from_text, config);

    // The same value as a command argument: its object form meets "options"
    // first and holds it back.
    auto from_object = cc::connection_config_from_value(conncfg_test::parse_value(text));
    ASSERT_TRUE(from_object) << from_object.error().message();
    EXPECT_EQ(*from_object, config);

    // The array form [type, options] reads the options directly.
    std::string type = "\"" + std::string(config.type_name()) + "\"";
    // The searched text is 11 characters long, so the cut starts at the first character of the
    // options. The first match is the envelope's own key, because only the type comes before it; a
    // proxy or a database has its `options` further in.
    std::string options = text.substr(text.find(",\"options\":") + 11);
    // Removes the closing brace of the envelope, which is the last character of the text, and
    // leaves the options as complete JSON.
    options.pop_back();
    auto from_array = cc::connection_config_from_value(conncfg_test::parse_value("[" + type + "," + options + "]"));
    ASSERT_TRUE(from_array) << from_array.error().message();
    EXPECT_EQ(*from_array, config);

    // Stored text with the options first.
    auto from_held = cc::connection_config_from_json("{\"options\":" + options + ",\"type\":" + type + "}");
    // Here the options are met before the kind is known, so they must be held until `type` has
    // been read and only then turned into a record.
    ASSERT_TRUE(from_held) << from_held.error().message();
    EXPECT_EQ(*from_held, config);

    // Writing what was read gives the same text again, so storing a configuration repeatedly does
    // not change it.
    EXPECT_EQ(cc::serialize_connection_config(*from_text), text);
  }
  // A set keeps each kind once, so this size is reached only if every kind had at least one
  // configuration above.
  EXPECT_EQ(kinds.size(), cc::connection_kind_count);
}

// An item carries an id, a name and a configuration. The quotes in the name check that it is
// escaped, and the exact text pins the order of the members.
TEST(RoundTrip, ConnectionItemResult) {
  cc::ConnectionItemResult item{"cid-1", "My \"db\"",
                                ConnectionConfig::of<K::SQLite>({"a.db", false, std::nullopt})};
  std::string text = cc::serialize_connection_item_result(item);
  EXPECT_EQ(text,
            R"({"cid":"cid-1","name":"My \"db\"","config":{"type":"SQLite","options":{"path":"a.db","readonly":false,"initial":null}}})");
  // The text is parsed to a value first, because items are read here from an argument and not from
  // stored text.
  auto back = cc::connection_item_result_from_value(conncfg_test::parse_value(text));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, item);

  // Both the item and the configuration in it may be arrays, and the two forms can be mixed: the
  // SQLite options inside are still an object.
  auto array = cc::connection_item_result_from_value(
      conncfg_test::parse_value(R"(["c","n",["SQLite",{"path":"a.db","readonly":false}]])"));
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(array->cid, "c");

  // A missing member is reported by its name in the object form. In the array form below it can
  // only be reported by length: two elements where the record has three.
  auto missing = cc::connection_item_result_from_value(conncfg_test::parse_value(R"({"cid":"c","name":"n"})"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "missing field `config`");
  auto short_array = cc::connection_item_result_from_value(conncfg_test::parse_value(R"(["c","n"])"));
  ASSERT_FALSE(short_array);
  EXPECT_EQ(short_array.error().message(), "invalid length 2, expected struct ConnectionItemResult with 3 elements");
}
