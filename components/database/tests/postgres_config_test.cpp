// The PostgreSQL family's client configurations and the dispatchers' fixed
// refusal texts.
#include <database/postgres.hpp>
#include <database/run.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::database;
using connection_config::PostgresConfig;
using connection_config::QuestDbConfig;

// The defaults come from two places: the port is the caller's second argument, the other values
// from load_client_identity itself, so one function serves several engines.
TEST(PostgresConfig, DefaultsPerKind) {
  PostgresConfig pg;
  pg.user = "u";
  pg.password = "p";
  pg.database = "d";
  pg.initial = "SET x = 1";
  auto c = load_client_identity(pg, cockroachdb_default_port);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->host, "localhost");
  EXPECT_EQ(c->port, 26257);
  EXPECT_EQ(c->user, "u");
  EXPECT_EQ(c->password, "p");
  EXPECT_EQ(c->database, "d");
  EXPECT_EQ(c->initial, "SET x = 1");
  EXPECT_EQ(c->application_name, "Velmorine");
  // With no TLS mode configured the result is Preferred. With no certificate, key or CA text,
  // identity and root certificate stay absent rather than empty.
  EXPECT_EQ(c->ssl_mode, pgsq::PostgresTlsMode::Preferred);
  EXPECT_FALSE(c->identity);
  EXPECT_FALSE(c->root_certificate);

  pg.host = "db.example";
  pg.port = 0;  // a configured port is kept, 0 included
  pg.tls.mode = connection_config::PostgresTlsMode::VerifyFull;
  // The result is computed afresh from the changed pg. Port 0 must win over postgres_default_port,
  // so the fallback depends on the port being unset, not on it being zero.
  c = load_client_identity(pg, postgres_default_port);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->host, "db.example");
  EXPECT_EQ(c->port, 0);
  EXPECT_EQ(c->ssl_mode, pgsq::PostgresTlsMode::VerifyFull);

  QuestDbConfig quest;
  quest.user = "admin";
  quest.password = "";
  auto q = questdb_client_config(quest);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->port, 8812);
  // An unset database becomes an empty string, while the initial statement stays absent.
  EXPECT_EQ(q->database, "");
  EXPECT_FALSE(q->initial);
  EXPECT_EQ(q->password, "") << "an empty password is still present";
}

TEST(PostgresConfig, CertificateMaterial) {
  PostgresConfig pg;
  pg.tls.config.cert = "not a certificate";  // without its key: both are ignored
  EXPECT_TRUE(load_client_identity(pg, postgres_default_port));

  pg.tls.config.ca = "not a certificate either";
  // pg still carries the certificate without a key, so this also shows that the ignored half does
  // not hide the CA failure.
  auto bad_ca = load_client_identity(pg, postgres_default_port);
  ASSERT_FALSE(bad_ca);
  EXPECT_EQ(bad_ca.error().kind, DatabaseErrorKind::Pgsq);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the text open.
  EXPECT_EQ(bad_ca.error().message().rfind("TLS error: invalid root certificate", 0), 0u) << bad_ca.error().message();

  pg.tls.config.key = "no key";  // the identity is read first, so its failure wins
  // Certificate, key and CA are now all present and all unreadable, so the error text reveals
  // which is parsed first.
  auto bad_identity = load_client_identity(pg, postgres_default_port);
  ASSERT_FALSE(bad_identity);
  EXPECT_EQ(bad_identity.error().message().rfind("TLS error: invalid client certificate", 0), 0u)
      << bad_identity.error().message();
}

TEST(PostgresConfig, ProxyIsRefusedRatherThanBypassed) {
  PostgresConfig pg;
  // A default-constructed proxy is enough: its presence causes the refusal, not its contents.
  pg.proxy = connection_config::ProxyConfig{};
  auto c = load_client_identity(pg, postgres_default_port);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message(), "SSH tunnels are not available yet in this version.");
  QuestDbConfig quest;
  quest.proxy = connection_config::ProxyConfig{};
  EXPECT_FALSE(questdb_client_config(quest));
}

TEST(Dispatchers, RefusalTextsAndConcatenation) {
  EXPECT_EQ(workers_analytics_engine_read_only().message(), "Response: Workers Analytics Engine is read-only.");
  EXPECT_EQ(r2sql_read_only().message(), "R2 SQL is read-only.");
  EXPECT_EQ(key_value_refusal().message(), "Invalid database type, NOTE: this error should not occur");
  // Nothing is put between the statements, so each must bring its own semicolon. An empty list
  // gives an empty text.
  EXPECT_EQ(concatenate_transaction_texts({"SELECT 1;", "SELECT 2;"}), "SELECT 1;SELECT 2;");
  EXPECT_EQ(concatenate_transaction_texts({}), "");
}
