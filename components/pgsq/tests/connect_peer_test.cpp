// Connecting and authenticating against the real PostgreSQL peer.
#include "scram.hpp"
#include <runtime/base64.hpp>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include "support/run.hpp"

#include <net/tcp.hpp>
#include <test_support/peers.hpp>

using namespace velmorine;
using namespace velmorine::pgsq;
using pgsq::testing::peer_cert_file;
using pgsq::testing::peer_config;
using pgsq::testing::run;

namespace {

Result<PgClient, PgsqError> connect(PgsqConfig c) { return run(pgsq_connect(std::move(c))); }

// The first cell of the first row of `sql`'s first row set.
std::string scalar(PgClient& client, const std::string& sql) {
  auto r = run(execute_simple_query(client, sql));
  if (!r) return "error: " + r.error().message();
  for (auto& entry : *r) {
    if (auto* set = std::get_if<RawRowSet>(&entry); set && !set->rows.empty()) {
      return set->rows[0].is_null(0) ? "NULL" : std::string(set->rows[0].text(0));
    }
  }
  return "no rows";
}

PgsqConfig with_ca(PgsqConfig c) {
  auto root = add_root_certificate_pem(peer_cert_file("ca.crt"));
  EXPECT_TRUE(root) << root.error().message();
  c.root_certificate = *root;
  return c;
}

// Connects to the peer's address but names `host` to TLS.
Result<PgClient, PgsqError> connect_naming(PgsqConfig c, std::string host) {
  auto tcp = run(net::tcp_connect(c.host, c.port));
  EXPECT_TRUE(tcp);
  c.host = std::move(host);
  return run(pgsq_connect_stream(std::move(c), std::move(*tcp)));
}

}  // namespace

TEST(PgsqConnectPeer, AuthenticatesWithEveryMethod) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  for (const char* user : {"trust_user", "password_user", "md5_user", "scram_user"}) {
    for (auto mode : {PostgresTlsMode::Disabled, PostgresTlsMode::Preferred}) {
      auto client = connect(peer_config(user, mode));
      ASSERT_TRUE(client) << user << ": " << client.error().message();
      EXPECT_EQ(scalar(*client, "SELECT current_user"), user);
      // Preferred takes TLS when the server offers it.
      EXPECT_EQ(scalar(*client, "SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()"),
                mode == PostgresTlsMode::Preferred ? "true" : "false");
    }
  }
}

TEST(PgsqConnectPeer, SendsTheStartupParameters) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto client = connect(peer_config("scram_user"));
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_EQ(scalar(*client,
                   "SELECT concat_ws('|', current_setting('DateStyle'), current_setting('TimeZone'), "
                   "current_setting('client_encoding'), current_setting('application_name'), "
                   "current_setting('extra_float_digits'), current_database())"),
            "ISO, MDY|UTC|UTF8|Velmorine|2|velmorine");
}

TEST(PgsqConnectPeer, WrongPasswordIsTheServersError) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  for (const char* user : {"password_user", "md5_user", "scram_user"}) {
    auto c = peer_config(user);
    c.password = "wrong";
    auto client = connect(c);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().kind, PgsqError::Kind::Server) << client.error().message();
    EXPECT_EQ(runtime::failure_cause_name(client.error().cause()), "Login") << client.error().message();
    EXPECT_EQ(client.error().message().rfind("Severity: FATAL, Code: 28P01, Message: password authentication failed", 0), 0u)
        << client.error().message();
  }
}

TEST(PgsqConnectPeer, TlsModesAgainstTheTestCa) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  // ssl_user may only log in over TLS.
  auto plain = connect(peer_config("ssl_user", PostgresTlsMode::Disabled));
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().message().find("no pg_hba.conf entry"), std::string::npos) << plain.error().message();

  auto required = connect(peer_config("ssl_user", PostgresTlsMode::Required));
  EXPECT_TRUE(required) << required.error().message();

  // Without the test CA the chain cannot be verified.
  auto unverified = connect(peer_config("ssl_user", PostgresTlsMode::VerifyCa));
  ASSERT_FALSE(unverified);
  EXPECT_EQ(unverified.error().message().rfind("TLS error: connect failed, ", 0), 0u) << unverified.error().message();

  auto ca = connect(with_ca(peer_config("ssl_user", PostgresTlsMode::VerifyCa)));
  EXPECT_TRUE(ca) << ca.error().message();
  // VerifyCa checks no name.
  auto ca_other_name = connect_naming(with_ca(peer_config("ssl_user", PostgresTlsMode::VerifyCa)), "wrong.example");
  EXPECT_TRUE(ca_other_name) << ca_other_name.error().message();

  // The certificate names DNS:localhost and IP:127.0.0.1.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto c = with_ca(peer_config("ssl_user", PostgresTlsMode::VerifyFull));
    c.host = host;
    auto full = connect(c);
    EXPECT_TRUE(full) << host << ": " << full.error().message();
    if (full) {
      EXPECT_EQ(scalar(*full, "SELECT current_user"), "ssl_user");
    }
  }
  for (const char* wrong : {"wrong.example", "127.0.0.2", "::2"}) {
    auto full = connect_naming(with_ca(peer_config("ssl_user", PostgresTlsMode::VerifyFull)), wrong);
    ASSERT_FALSE(full) << wrong;
    EXPECT_EQ(full.error().message().rfind("TLS error: connect failed, ", 0), 0u) << full.error().message();
  }
}

TEST(PgsqConnectPeer, ClientCertificate) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto identity = client_identity_pem(peer_cert_file("client.crt"), peer_cert_file("client.key"));
  ASSERT_TRUE(identity) << identity.error().message();
  for (auto mode : {PostgresTlsMode::Required, PostgresTlsMode::VerifyFull}) {
    auto c = with_ca(peer_config("cert_user", mode));
    c.password.reset();
    c.identity = *identity;
    auto client = connect(c);
    ASSERT_TRUE(client) << client.error().message();
    EXPECT_EQ(scalar(*client, "SELECT current_user"), "cert_user");
  }
  auto pkcs1 = client_identity_pem(peer_cert_file("client.crt"), "-----BEGIN RSA PRIVATE KEY-----\nAA==\n-----END RSA PRIVATE KEY-----\n");
  ASSERT_FALSE(pkcs1);
  EXPECT_EQ(pkcs1.error().message().rfind("TLS error: invalid client certificate, ", 0), 0u);
  auto wrong_key = client_identity_pem(peer_cert_file("client.crt"), peer_cert_file("server.key"));
  ASSERT_FALSE(wrong_key);
  EXPECT_EQ(wrong_key.error().message().rfind("TLS error: invalid client certificate, ", 0), 0u);
  EXPECT_EQ(add_root_certificate_pem("garbage").error().message().rfind("TLS error: invalid root certificate, ", 0), 0u);

  auto without = connect(peer_config("cert_user", PostgresTlsMode::Required));
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error().kind, PgsqError::Kind::Server) << without.error().message();
}

TEST(PgsqConnectPeer, InitialSqlRunsOnConnect) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto c = peer_config("scram_user");
  c.initial = "SET search_path TO pgsq_probe_schema";
  auto client = connect(c);
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_EQ(scalar(*client, "SHOW search_path"), "pgsq_probe_schema");

  c.initial = "SELECT * FROM pgsq_no_such_table";
  auto failed = connect(c);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message().find("Code: 42P01"), std::string::npos) << failed.error().message();
}

TEST(PgsqConnectPeer, UnknownHostAndClosedPort) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto c = peer_config("trust_user");
  c.host = "no-such-host.invalid";
  auto unknown = connect(c);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, PgsqError::Kind::Io);
  c = peer_config("trust_user");
  c.port = 1;
  auto refused = connect(c);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message().rfind("IO error: ", 0), 0u);
}

// The server prepares a SCRAM password with SASLprep when it stores the
// verifier; our derivation must arrive at the same stored key.
TEST(PgsqConnectPeer, PasswordPreparationMatchesTheServersVerifier) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  auto admin = connect(peer_config("velmorine"));
  ASSERT_TRUE(admin) << admin.error().message();
  struct Case {
    const char* sql_literal;  // as written in SQL
    std::string bytes;        // the same password as the client has it
  } cases[] = {
      {"E'pa\\u00ADss\\u2003w\\u00F6rd'", "pa\xC2\xAD" "ss\xE2\x80\x83w\xC3\xB6rd"},  // soft hyphen dropped, em space mapped
      {"E'\\u2168'", "\xE2\x85\xA8"},                                                 // NFKC: roman numeral nine -> "IX"
      {"E'caf\\u00E9\\u0007'", "caf\xC3\xA9\x07"},                                    // prohibited: raw bytes are used
  };
  for (const auto& c : cases) {
    auto set = run(execute_simple_query(
        *admin, std::string("SET password_encryption = 'scram-sha-256'; DROP ROLE IF EXISTS pgsq_prep_probe; "
                            "CREATE ROLE pgsq_prep_probe PASSWORD ") + c.sql_literal));
    ASSERT_TRUE(set) << set.error().message();
    std::string verifier = scalar(*admin, "SELECT rolpassword FROM pg_authid WHERE rolname = 'pgsq_prep_probe'");
    // SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>
    auto dollar = verifier.find('$'), colon = verifier.find(':'), dollar2 = verifier.find('$', colon);
    ASSERT_NE(dollar2, std::string::npos) << verifier;
    auto iterations = static_cast<std::uint32_t>(std::stoul(verifier.substr(dollar + 1, colon - dollar - 1)));
    auto salt =
        runtime::base64_decode(verifier.substr(colon + 1, dollar2 - colon - 1), runtime::Base64Padding::Required);
    auto stored = verifier.substr(dollar2 + 1, verifier.find(':', dollar2) - dollar2 - 1);
    ASSERT_TRUE(salt);
    auto salted = scram_salted_password(c.bytes, *salt, iterations);
    unsigned char client_key[32], stored_key[32];
    unsigned int n = 0;
    HMAC(EVP_sha256(), salted.data(), 32, reinterpret_cast<const unsigned char*>("Client Key"), 10, client_key, &n);
    EVP_Digest(client_key, 32, stored_key, &n, EVP_sha256(), nullptr);
    EXPECT_EQ(runtime::base64_encode(std::string(reinterpret_cast<char*>(stored_key), 32)), stored) << c.sql_literal;
  }
  ASSERT_TRUE(run(execute_simple_query(*admin, "DROP ROLE IF EXISTS pgsq_prep_probe")));
}
