// The per-kind secret fields of a connection configuration, the proxy's
// secrets, the order and the stop at the first failure, and the deep copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <connection_config/samples.hpp>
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
// Differs from the reference text, so a comparison can tell a resolved field from one left alone.
const std::string value = "resolved-secret";

// Sets the referenced variable before each test, replacing any value the process already had, so
// that the shared reference always resolves to the expected text.
class ConnectionResolve : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("VELMORINE_CFG_SECRET", value.c_str(), 1); }
};

// Puts the same text into both plain text fields around the port. If either were resolved by
// mistake, comparing whole records would show it.
cc::ProxyConfig ssh(const std::string& t, cc::SshAuth auth) {
  return cc::SshProxyConfig{t, std::uint16_t{22}, t, std::move(auth)};
}
// Takes the password apart from the other texts, so a test can expect only that field to change.
cc::ProxyConfig ssh_password(const std::string& t, const std::string& s) {
  return ssh(t, cc::SshPasswordAuth{s});
}

// Every kind's sample: every non-secret text `t` and every secret text `s`,
// so resolving sample(ref, ref) must give sample(ref, value).
ConnectionConfig sample(ConnectionKind kind, const std::string& t, const std::string& s) {
  // The kind's numeric value is the index, so the samples must stand in the order of the
  // ConnectionKind enumerators.
  return cc::sample_configs(t, s)[static_cast<std::size_t>(kind)];
}

TEST_F(ConnectionResolve, OnlyTheKindsSecretFieldsAreResolved) {
  for (const auto& info : cc::kinds) {
    ConnectionConfig stored = sample(info.kind, ref, ref);
    // Confirms that the sample picked by index really is of this kind; otherwise the loop could
    // check one kind under another's name.
    ASSERT_EQ(stored.kind(), info.kind);
    auto r = resolve_config(stored);
    ASSERT_TRUE(r) << stored.type_name() << ": " << r.error().message();
    // Comparing the whole record catches both mistakes at once: a secret left as a reference and a
    // plain field that was resolved.
    EXPECT_EQ(*r, sample(info.kind, ref, value)) << stored.type_name();
    EXPECT_EQ(stored, sample(info.kind, ref, ref));  // the caller's configuration is its own
  }
}

TEST_F(ConnectionResolve, VariantsWithoutSecretsStayAsTheyAre) {
  using K = ConnectionKind;
  // The references sit only in fields that must not be resolved. Where a secret could stand, the
  // entry has a variant without one, no value, or, in the last entry, a plain password without a
  // prefix.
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
    // An absent password must also stay absent and not turn into empty text, which this comparison
    // would show.
    EXPECT_EQ(*r, config) << config.type_name();
  }
}

// Both members of the remote database hold the same reference, but only the second, the token, may
// change.
TEST_F(ConnectionResolve, RemoteTursoResolvesItsTokenOnly) {
  auto config = ConnectionConfig::of<ConnectionKind::Turso>({cc::TursoRemoteDatabase{ref, ref}, false, ref});
  auto r = resolve_config(config);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, ConnectionConfig::of<ConnectionKind::Turso>({cc::TursoRemoteDatabase{ref, value}, false, ref}));
}

// An absent password must not end the walk early: the proxy's password comes later and still has
// to be resolved.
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
  // The later fields hold commands that would fail with a different kind of error, so the reported
  // error shows which field was reached first.
  const std::string missing = "env:VELMORINE_CFG_MISSING";
  using K = ConnectionKind;
  // access_key fails: secret_key is not attempted.
  auto s3 = resolve_config(ConnectionConfig::of<K::S3>({missing, "exec:exit 9", "", "", "", false, false}));
  ASSERT_FALSE(s3);
  EXPECT_EQ(s3.error().message(), "Environment variable `VELMORINE_CFG_MISSING` not found");
  // access_key succeeds, secret_key fails: its error is the result.
  auto s3_second = resolve_config(ConnectionConfig::of<K::S3>({ref, missing + "2", "", "", "", false, false}));
  ASSERT_FALSE(s3_second);
  // The added "2" makes a second variable name, so the name in the error proves that it came from
  // secret_key and not from access_key.
  EXPECT_EQ(s3_second.error().name, "VELMORINE_CFG_MISSING2");
  // A failed password keeps the proxy from being resolved at all.
  auto pg = resolve_config(ConnectionConfig::of<K::PostgreSQL>(
      {ref, 5432, ref, missing, ref, false, std::nullopt, {}, ssh_password(ref, "exec:exit 4")}));
  ASSERT_FALSE(pg);
  // Had the proxy been resolved first, its "exit 4" would have given CommandExitStatus instead.
  EXPECT_EQ(pg.error().kind, Kind::EnvNotFound);
}

TEST_F(ConnectionResolve, ProxySecrets) {
  ::unsetenv("VELMORINE_CFG_MISSING");
  auto& rt = testing::test_runtime();
  auto run = [&](cc::ProxyConfig proxy) {
    // The star here unwraps what block_on returns; what remains is the resolver's own result,
    // which the checks below unwrap or test for failure.
    return *runtime::block_on(rt.executor(), resolve_proxy_secrets(std::move(proxy), testing::test_context()));
  };
  // Names a file that should not exist, so trying to resolve a plain field that holds it would end
  // in an error and not pass unnoticed.
  const std::string file_ref = "file:/nonexistent/key";
  EXPECT_EQ(*run(ssh(ref, cc::SshAgentAuth{})), ssh(ref, cc::SshAgentAuth{}));
  EXPECT_EQ(*run(ssh(ref, cc::SshAgentAuth{ref})), ssh(ref, cc::SshAgentAuth{ref}));
  EXPECT_EQ(*run(ssh(file_ref, cc::SshKeyAuth{file_ref, {}})), ssh(file_ref, cc::SshKeyAuth{file_ref, {}}));
  // The two members of the key variant differ: the first keeps its file reference as plain text,
  // while the second is a secret and is resolved.
  EXPECT_EQ(*run(ssh(ref, cc::SshKeyAuth{file_ref, ref})), ssh(ref, cc::SshKeyAuth{file_ref, value}));
  // If the host were resolved, the command would turn it into "host"; the expected record still
  // has the reference.
  EXPECT_EQ(*run(ssh_password("exec:echo host", ref)), ssh_password("exec:echo host", value));
  auto missing = run(ssh(ref, cc::SshKeyAuth{file_ref, "env:VELMORINE_CFG_MISSING"}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Environment variable `VELMORINE_CFG_MISSING` not found");
}

TEST_F(ConnectionResolve, CloneIsIndependent) {
  for (const auto& info : cc::kinds) {
    // Cloning must not resolve anything: had the command run, the copy would hold "x" and differ
    // from its source.
    ConnectionConfig source = sample(info.kind, ref, "exec:echo x");
    ConnectionConfig copy = clone_connection_config(source);
    EXPECT_EQ(copy, source);
    // Replaces the copy's whole content, then compares the source with a freshly built sample, so
    // any text shared between the two would show up as a change.
    copy = sample(info.kind, "changed", "changed");
    EXPECT_EQ(source, sample(info.kind, ref, "exec:echo x"));
  }
}

}  // namespace
}  // namespace velmorine::secret_resolve
