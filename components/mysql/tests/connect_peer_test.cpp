// Logins and TLS against the peer MariaDB, whose certificate is signed by a
// test CA that the system does not trust.
#include "support/run.hpp"

#include <test_support/peers.hpp>

namespace velmorine::mysql::testing {
namespace {

using cell::CellValue;

std::string cipher_of(MySqlConnection conn) {
  auto rows = run(mysql_select(std::move(conn), "SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
  if (!rows || rows->empty()) return "<none>";
  const auto* s = (*rows)[0][1].get_if<std::string>();
  return s ? *s : "<not text>";
}

TlsOptions required() { return TlsOptions{.accept_invalid_certificates = true, .skip_host_name_validation = true}; }

TEST(MariaDbConnect, PasswordLoginAndWrongPassword) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto conn = connect_or_die(peer_options());
  auto rows = run(mysql_select(conn, "SELECT CURRENT_USER(), DATABASE()"));
  ASSERT_TRUE(rows) << rows.error().text;
  EXPECT_EQ((*rows)[0][0], CellValue("velmorine@%"));
  EXPECT_EQ((*rows)[0][1], CellValue("velmorine"));
  // Options without TLS give a plain session, which the server reports as an empty cipher name.
  EXPECT_EQ(cipher_of(conn), "");

  auto o = peer_options();
  o.password = "wrong";
  auto refused = run(mysql_connect(o, false));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, MySqlErrorKind::Server);
  EXPECT_EQ(refused.error().code, 1045u);
  // The cause is derived from the error: server code 1045 counts as a login failure, not as a
  // general refusal.
  EXPECT_EQ(runtime::failure_cause_name(refused.error().cause()), "Login");
  EXPECT_NE(refused.error().text.find("Access denied for user 'velmorine'"), std::string::npos) << refused.error().text;

  // Starting again from fresh options drops the wrong password; otherwise the login would fail
  // with 1045 before the database name mattered.
  o = peer_options();
  o.database = "no_such_database";
  auto no_db = run(mysql_connect(o, false));
  ASSERT_FALSE(no_db);
  EXPECT_EQ(no_db.error().code, 1049u) << no_db.error().text;
}

TEST(MariaDbConnect, InitStatementsRunOnTheConnection) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto o = peer_options();
  // Both statements sit in one init entry, so the sum 1 + 2 = 3 shows that the whole text ran, and
  // on this same session. An unset variable would make the sum NULL.
  o.init = {"SET @a = 1; SET @b = 2"};
  auto conn = connect_or_die(o);
  auto rows = run(mysql_select(conn, "SELECT @a + @b"));
  ASSERT_TRUE(rows) << rows.error().text;
  EXPECT_EQ((*rows)[0][0], CellValue(std::int64_t{3}));

  o.init = {"SELECT no_such_column"};
  auto failed = run(mysql_connect(o, false));
  ASSERT_FALSE(failed);
  // A failing init statement fails the connect itself, and the server's own code (1054, unknown
  // column) comes through.
  EXPECT_EQ(failed.error().code, 1054u) << failed.error().text;
}

TEST(MariaDbConnect, TlsModes) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  // Required: encrypted, the self-signed chain accepted.
  auto o = peer_options("tls_user");
  o.tls = required();
  auto conn = connect_or_die(o);
  EXPECT_NE(cipher_of(conn), "");
  // A failed status query also differs from the empty string, so it is ruled out separately.
  EXPECT_NE(cipher_of(conn), "<none>");

  // RequiredVerify: the unknown CA is refused...
  o.tls = TlsOptions{};
  auto refused = run(mysql_connect(o, false));
  ASSERT_FALSE(refused);
  // The client rejects the certificate itself, so the kind is Driver and not Server.
  EXPECT_EQ(refused.error().kind, MySqlErrorKind::Driver);
  EXPECT_NE(refused.error().text.find("SSL"), std::string::npos) << refused.error().text;

  // ...and accepted once the test CA is added to the system's roots.
  o.tls = TlsOptions{.extra_root = peer_cert_file("ca.crt")};
  auto verified = run(mysql_connect(o, false));
  ASSERT_TRUE(verified) << verified.error().text;
  EXPECT_NE(cipher_of(*verified), "");

  // Disabled: plain, so the TLS-only account is refused.
  auto plain = peer_options("tls_user");
  auto no_tls = run(mysql_connect(plain, false));
  ASSERT_FALSE(no_tls);
  // The code is the same 1045 as for a wrong password.
  EXPECT_EQ(no_tls.error().code, 1045u) << no_tls.error().text;
}

TEST(MariaDbConnect, ClientIdentityFromMemory) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto o = peer_options("x509_user");
  o.tls = required();
  auto without = run(mysql_connect(o, false));
  ASSERT_FALSE(without);  // REQUIRE X509 needs a certificate

  // The identity is added to the same options, so the certificate and key are all that differs
  // from the refused attempt.
  o.tls->identity_cert = peer_cert_file("client.crt");
  o.tls->identity_key = peer_cert_file("client.key");
  auto with = run(mysql_connect(o, false));
  ASSERT_TRUE(with) << with.error().text;
  EXPECT_NE(cipher_of(*with), "");
}

TEST(MariaDbConnect, NothingListening) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  auto o = peer_options();
  o.port = 1;  // nothing listens there
  auto refused = run(mysql_connect(o, false));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, MySqlErrorKind::Io);
  // Both are client library codes for a failed connect, so either one passes.
  EXPECT_TRUE(refused.error().code == 2002 || refused.error().code == 2003) << refused.error().text;
}

}  // namespace
}  // namespace velmorine::mysql::testing
