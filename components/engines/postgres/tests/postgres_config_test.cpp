// The PostgreSQL family's client configurations.
#include <connection_config/samples.hpp>
#include <engines/postgres/postgres.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::engines::postgres;
using velmorine::database::DatabaseErrorKind;
using connection_config::PostgresConfig;
using connection_config::QuestDbConfig;

// Goes from a record with neither host nor port, to one with both, to a QuestDB record. The same
// `pg` is changed and passed again, which works because the function takes its record by value.
TEST(PostgresConfig, DefaultsPerKind) {
  PostgresConfig pg;
  pg.user = "u";
  pg.password = "p";
  pg.database = "d";
  pg.initial = "SET x = 1";
  // The record has no port, so the CockroachDB default passed here must come out as 26257.
  auto c = load_client_identity(pg, cockroachdb_default_port);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(c->host, "localhost");
  EXPECT_EQ(c->port, 26257);
  EXPECT_EQ(c->user, "u");
  EXPECT_EQ(c->password, "p");
  EXPECT_EQ(c->database, "d");
  EXPECT_EQ(c->initial, "SET x = 1");
  EXPECT_EQ(c->application_name, "Velmorine");
  // The test sets no mode, so this checks the record's own default carried through the mapping.
  EXPECT_EQ(c->ssl_mode, pgsq::PostgresTlsMode::Preferred);
  EXPECT_FALSE(c->identity);
  EXPECT_FALSE(c->root_certificate);

  pg.host = "db.example";
  pg.port = 0;  // a configured port is kept, 0 included
  pg.tls.mode = connection_config::PostgresTlsMode::VerifyFull;
  c = load_client_identity(pg, postgres_default_port);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->host, "db.example");
  EXPECT_EQ(c->port, 0);
  EXPECT_EQ(c->ssl_mode, pgsq::PostgresTlsMode::VerifyFull);

  // QuestDB's function takes no default port and supplies 8812 itself. Database and initial
  // statement must come out empty.
  QuestDbConfig quest;
  quest.user = "admin";
  quest.password = "";
  auto q = questdb_client_config(quest);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->port, 8812);
  EXPECT_EQ(q->database, "");
  EXPECT_FALSE(q->initial);
  EXPECT_EQ(q->password, "") << "an empty password is still present";
}

// Adds one piece of material at a time to the same record, so each step shows which piece decides
// the outcome: a lone certificate passes, a bad root certificate fails, and a bad identity fails
// ahead of it.
TEST(PostgresConfig, CertificateMaterial) {
  PostgresConfig pg;
  pg.tls.config.cert = "not a certificate";  // without its key: both are ignored
  EXPECT_TRUE(load_client_identity(pg, postgres_default_port));

  pg.tls.config.ca = "not a certificate either";
  auto bad_ca = load_client_identity(pg, postgres_default_port);
  ASSERT_FALSE(bad_ca);
  EXPECT_EQ(bad_ca.error().kind, DatabaseErrorKind::Engine);
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  // The rest of the message, the detail of the parsing failure, is left open.
  EXPECT_EQ(bad_ca.error().message().rfind("TLS error: invalid root certificate", 0), 0u) << bad_ca.error().message();

  pg.tls.config.key = "no key";  // the identity is read first, so its failure wins
  auto bad_identity = load_client_identity(pg, postgres_default_port);
  ASSERT_FALSE(bad_identity);
  EXPECT_EQ(bad_identity.error().message().rfind("TLS error: invalid client certificate", 0), 0u)
      << bad_identity.error().message();
}

// A default-made proxy is enough, because building the configuration only stores the opener; no
// SSH session is started until the client calls it.
TEST(PostgresConfig, ProxyBecomesTheTunnelOpener) {
  PostgresConfig pg;
  EXPECT_FALSE(load_client_identity(pg, postgres_default_port)->proxy);
  pg.proxy = connection_config::ProxyConfig{};
  auto c = load_client_identity(pg, postgres_default_port);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->proxy);
  QuestDbConfig quest;
  quest.proxy = connection_config::ProxyConfig{};
  EXPECT_TRUE(questdb_client_config(quest)->proxy);
}

// Checks only that the pointer is handed on; no connection is made and no key is derived.
TEST(PostgresConfig, TheKeyDerivationGetsTheContextsBlockingPool) {
  asio::thread_pool pool(1);
  using connection_config::ConnectionConfig;
  using connection_config::ConnectionKind;
  const ConnectionConfig configs[] = {ConnectionConfig::of<ConnectionKind::PostgreSQL>({}),
                                      ConnectionConfig::of<ConnectionKind::CockroachDB>({}),
                                      ConnectionConfig::of<ConnectionKind::QuestDB>({})};
  // Paired with `configs` by index, so the order must stay PostgreSQL, CockroachDB, QuestDB.
  const std::uint16_t ports[] = {postgres_default_port, cockroachdb_default_port, questdb_default_port};
  for (std::size_t i = 0; i < 3; ++i) {
    auto c = postgres_client_config(configs[i], database::EngineContext{&pool});
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->blocking_pool, &pool);
    EXPECT_EQ(c->port, ports[i]);
    // An empty context must give a null pool, which shows that the pointer above came from the
    // context.
    EXPECT_EQ(postgres_client_config(configs[i], {}).value().blocking_pool, nullptr);
  }
  pool.join();
}

// Whatever kinds the table gives the wire, each one's record without a port
// reaches the kind's own default port, as the table writes it.
TEST(PostgresConfig, EachKindOfTheWireGetsItsOwnDefaultPort) {
  namespace cc = connection_config;
  // Counts the kinds checked, because a loop that skipped every record would otherwise pass
  // without testing anything.
  std::size_t wire_kinds = 0;
  for (const auto& config : cc::empty_configs()) {
    if (cc::kind_info(config.kind()).wire != cc::Wire::Postgres) continue;
    ++wire_kinds;
    auto c = postgres_client_config(config, {});
    ASSERT_TRUE(c) << config.type_name() << ": " << c.error().message();
    // The expected port comes from the table, not from a constant here, so a kind added to this
    // wire is checked without a change to the test.
    EXPECT_EQ(c->port, cc::default_port(config.kind())) << config.type_name();
  }
  // A lower bound, not an exact count, so that further kinds on this wire do not break the test.
  EXPECT_GE(wire_kinds, 3u);
}
