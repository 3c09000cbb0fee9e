// The per-kind secret fields of a connection configuration, the proxy's
// secrets, the order and the stop at the first failure, and the deep copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <secret_resolve/connection_resolve.hpp>

#include "support/resolve_helpers.hpp"

namespace velmorine::secret_resolve {
namespace {

namespace cc = connection_config;
using cc::ConnectionConfig;
using cc::ConnectionKind;
using testing::resolve_config;
using Kind = SecretResolveError::Kind;

// Every text of a configuration holds this reference; only secret fields
// may come back as its value.
const std::string ref = "env:VELMORINE_CFG_SECRET";
const std::string value = "resolved-secret";

class ConnectionResolve : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("VELMORINE_CFG_SECRET", value.c_str(), 1); }
};

cc::TlsConfig tls(const std::string& t) { return cc::TlsConfig{t, t, t}; }

cc::ProxyConfig ssh(const std::string& t, cc::SshAuth auth) {
  return cc::SshProxyConfig{t, std::uint16_t{22}, t, std::move(auth)};
}
cc::ProxyConfig ssh_password(const std::string& t, const std::string& s) {
  return ssh(t, cc::SshPasswordAuth{s});
}

// The configuration of a kind with every non-secret text `t` and every secret
// text `s`: resolving make(ref, ref) must give make(ref, value).
using Maker = std::function<ConnectionConfig(const std::string& t, const std::string& s)>;

std::vector<std::pair<ConnectionKind, Maker>> secret_bearing_configs() {
  using K = ConnectionKind;
  return {
      {K::SQLite, [](auto& t, auto&) { return ConnectionConfig::of<K::SQLite>({t, false, t}); }},
      {K::SQLCipher, [](auto& t, auto& s) { return ConnectionConfig::of<K::SQLCipher>({t, false, s, t}); }},
      {K::PostgreSQL,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::PostgreSQL>(
             {t, 5432, t, s, t, false, t, {cc::PostgresTlsMode::Required, tls(t)}, ssh_password(t, s)});
       }},
      {K::PGlite, [](auto& t, auto&) { return ConnectionConfig::of<K::PGlite>({t, false, t}); }},
      {K::CockroachDB,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::CockroachDB>(
             {t, 26257, t, s, t, false, t, {cc::PostgresTlsMode::Required, tls(t)}, ssh_password(t, s)});
       }},
      {K::QuestDB,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::QuestDB>(
             {cc::QuestDbProtocol::PgWire, t, 8812, t, s, false, {cc::PostgresTlsMode::Allow, tls(t)},
              ssh_password(t, s)});
       }},
      {K::MySQL,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::MySQL>(
             {t, 3306, t, s, t, false, t, {cc::MySqlTlsMode::Required, tls(t)}, ssh_password(t, s)});
       }},
      {K::MariaDB,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::MariaDB>(
             {t, 3306, t, s, t, false, t, {cc::MySqlTlsMode::Required, tls(t)}, ssh_password(t, s)});
       }},
      {K::ManticoreSearch,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::ManticoreSearch>(
             {t, 9306, false, t, {cc::MySqlTlsMode::Required, tls(t)}, ssh_password(t, s)});
       }},
      {K::MSSQL,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::MSSQL>({t, 1433, cc::MsSqlServerAuth{t, s}, t, false, t});
       }},
      {K::ClickHouse,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::ClickHouse>(
             {cc::HttpProtocol::Https, t, 8123, t, s, t, false, ssh_password(t, s)});
       }},
      {K::ChDB, [](auto& t, auto&) { return ConnectionConfig::of<K::ChDB>({t, t, false, t}); }},
      {K::Databend,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::Databend>(
             {cc::HttpProtocol::Https, t, 8000, t, s, t, false, ssh_password(t, s)});
       }},
      {K::BigQuery,
       [](auto& t, auto&) {
         return ConnectionConfig::of<K::BigQuery>({t, t, cc::BigQueryJsonKeyAuth{t}, false});
       }},
      {K::Trino,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::Trino>({cc::HttpProtocol::Https, t, 8080, t, cc::HttpPasswordAuth{s}, t, t,
                                                false, false, ssh_password(t, s)});
       }},
      {K::Presto,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::Presto>({cc::HttpProtocol::Https, t, 8080, t, cc::HttpJwtAuth{s}, t, t,
                                                 false, false, ssh(t, cc::SshKeyAuth{t, s})});
       }},
      {K::Databricks,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::Databricks>({cc::HttpProtocol::Https, t, 443, t, cc::DatabricksTokenAuth{s},
                                                     t, t, false, false, ssh_password(t, s)});
       }},
      {K::DuckDB, [](auto& t, auto&) { return ConnectionConfig::of<K::DuckDB>({t, false, t}); }},
      {K::Turso,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::Turso>(
             {cc::TursoLocalDatabase{t, cc::TursoEncryptionConfig{t, s}}, false, t});
       }},
      {K::Rqlite,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::Rqlite>({true, t, 4001, t, s, false, false, ssh_password(t, s)});
       }},
      {K::Korvanta,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::Korvanta>({t, 7000, t, s, false, t, ssh_password(t, s)});
       }},
      {K::CloudflareD1,
       [](auto& t, auto& s) { return ConnectionConfig::of<K::CloudflareD1>({t, t, s, t, false}); }},
      {K::WorkersAnalyticsEngine,
       [](auto& t, auto& s) { return ConnectionConfig::of<K::WorkersAnalyticsEngine>({t, s, false}); }},
      {K::R2Sql, [](auto& t, auto& s) { return ConnectionConfig::of<K::R2Sql>({t, t, s, false}); }},
      {K::CloudflareKv,
       [](auto& t, auto& s) { return ConnectionConfig::of<K::CloudflareKv>({t, s, t, false}); }},
      {K::Redis,
       [](auto& t, auto& s) {
         return ConnectionConfig::of<K::Redis>({t, 6379, t, s, false, {true, false, tls(t)}, ssh_password(t, s)});
       }},
      {K::S3, [](auto& t, auto& s) { return ConnectionConfig::of<K::S3>({s, s, t, t, t, false, false}); }},
  };
}

TEST_F(ConnectionResolve, OnlyTheKindsSecretFieldsAreResolved) {
  auto configs = secret_bearing_configs();
  std::set<ConnectionKind> seen;
  for (const auto& [kind, make] : configs) {
    seen.insert(kind);
    ConnectionConfig stored = make(ref, ref);
    ASSERT_EQ(stored.kind(), kind);
    auto r = resolve_config(stored);
    ASSERT_TRUE(r) << stored.type_name() << ": " << r.error().message();
    EXPECT_EQ(*r, make(ref, value)) << stored.type_name();
    EXPECT_EQ(stored, make(ref, ref));  // the caller's configuration is its own
  }
  EXPECT_EQ(seen.size(), cc::connection_kind_count);
}

TEST_F(ConnectionResolve, VariantsWithoutSecretsStayAsTheyAre) {
  using K = ConnectionKind;
  const std::vector<ConnectionConfig> unchanged = {
      ConnectionConfig::of<K::MSSQL>({ref, 1433, cc::MsSqlIntegratedAuth{}, ref, false, ref}),
      ConnectionConfig::of<K::Trino>({cc::HttpProtocol::Http, ref, 8080, ref, cc::HttpNoAuth{}, ref, ref, false, false,
                                      std::nullopt}),
      ConnectionConfig::of<K::Presto>({cc::HttpProtocol::Http, ref, 8080, ref, cc::HttpNoAuth{}, ref, ref, false,
                                       false, ssh(ref, cc::SshAgentAuth{ref})}),
      ConnectionConfig::of<K::Turso>({cc::TursoLibSqlDatabase{ref}, false, ref}),
      ConnectionConfig::of<K::Turso>({cc::TursoLocalDatabase{ref, std::nullopt}, false, ref}),
      ConnectionConfig::of<K::MySQL>({ref, 3306, ref, std::nullopt, ref, false, ref, {}, std::nullopt}),
      ConnectionConfig::of<K::Rqlite>({false, ref, 4001, ref, std::nullopt, false, false, std::nullopt}),
      ConnectionConfig::of<K::Redis>({ref, 6379, ref, std::nullopt, false, {}, ssh(ref, cc::SshKeyAuth{ref, {}})}),
      ConnectionConfig::of<K::PostgreSQL>({ref, 5432, ref, "plain password", ref, false, ref, {}, std::nullopt}),
  };
  for (const auto& config : unchanged) {
    auto r = resolve_config(config);
    ASSERT_TRUE(r) << config.type_name() << ": " << r.error().message();
    EXPECT_EQ(*r, config) << config.type_name();
  }
}

TEST_F(ConnectionResolve, RemoteTursoResolvesItsTokenOnly) {
  auto config = ConnectionConfig::of<ConnectionKind::Turso>({cc::TursoRemoteDatabase{ref, ref}, false, ref});
  auto r = resolve_config(config);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, ConnectionConfig::of<ConnectionKind::Turso>({cc::TursoRemoteDatabase{ref, value}, false, ref}));
}

TEST_F(ConnectionResolve, ProxyOnlyWhenThePasswordIsAbsent) {
  auto config = ConnectionConfig::of<ConnectionKind::MariaDB>(
      {ref, 3306, ref, std::nullopt, ref, false, ref, {}, ssh_password(ref, ref)});
  auto r = resolve_config(config);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, ConnectionConfig::of<ConnectionKind::MariaDB>(
                    {ref, 3306, ref, std::nullopt, ref, false, ref, {}, ssh_password(ref, value)}));
}

TEST_F(ConnectionResolve, FirstFailureStopsResolution) {
  ::unsetenv("VELMORINE_CFG_MISSING");
  const std::string missing = "env:VELMORINE_CFG_MISSING";
  using K = ConnectionKind;
  // access_key fails: secret_key is not attempted.
  auto s3 = resolve_config(ConnectionConfig::of<K::S3>({missing, "exec:exit 9", "", "", "", false, false}));
  ASSERT_FALSE(s3);
  EXPECT_EQ(s3.error().message(), "Environment variable `VELMORINE_CFG_MISSING` not found");
  // access_key succeeds, secret_key fails: its error is the result.
  auto s3_second = resolve_config(ConnectionConfig::of<K::S3>({ref, missing + "2", "", "", "", false, false}));
  ASSERT_FALSE(s3_second);
  EXPECT_EQ(s3_second.error().name, "VELMORINE_CFG_MISSING2");
  // A failed password keeps the proxy from being resolved at all.
  auto pg = resolve_config(ConnectionConfig::of<K::PostgreSQL>(
      {ref, 5432, ref, missing, ref, false, std::nullopt, {}, ssh_password(ref, "exec:exit 4")}));
  ASSERT_FALSE(pg);
  EXPECT_EQ(pg.error().kind, Kind::EnvNotFound);
}

TEST_F(ConnectionResolve, ProxySecrets) {
  ::unsetenv("VELMORINE_CFG_MISSING");
  auto& rt = testing::test_runtime();
  auto run = [&](cc::ProxyConfig proxy) {
    return *runtime::block_on(rt.executor(), resolve_proxy_secrets(std::move(proxy), testing::test_context()));
  };
  const std::string file_ref = "file:/nonexistent/key";
  EXPECT_EQ(*run(ssh(ref, cc::SshAgentAuth{})), ssh(ref, cc::SshAgentAuth{}));
  EXPECT_EQ(*run(ssh(ref, cc::SshAgentAuth{ref})), ssh(ref, cc::SshAgentAuth{ref}));
  EXPECT_EQ(*run(ssh(file_ref, cc::SshKeyAuth{file_ref, {}})), ssh(file_ref, cc::SshKeyAuth{file_ref, {}}));
  EXPECT_EQ(*run(ssh(ref, cc::SshKeyAuth{file_ref, ref})), ssh(ref, cc::SshKeyAuth{file_ref, value}));
  EXPECT_EQ(*run(ssh_password("exec:echo host", ref)), ssh_password("exec:echo host", value));
  auto missing = run(ssh(ref, cc::SshKeyAuth{file_ref, "env:VELMORINE_CFG_MISSING"}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Environment variable `VELMORINE_CFG_MISSING` not found");
}

TEST_F(ConnectionResolve, CloneIsIndependent) {
  for (const auto& [kind, make] : secret_bearing_configs()) {
    ConnectionConfig source = make(ref, "exec:echo x");
    ConnectionConfig copy = clone_connection_config(source);
    EXPECT_EQ(copy, source);
    copy = make("changed", "changed");
    EXPECT_EQ(source, make(ref, "exec:echo x"));
  }
}

}  // namespace
}  // namespace velmorine::secret_resolve
