// What each record becomes for the client: defaults, TLS by mode, Manticore
// Search's converted record.
#include <engines/mysql/mysql.hpp>

#include "manticore_options.hpp"
#include <connection_config/samples.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::mysql {
namespace {

using connection_config::ManticoreSearchConfig;
using connection_config::MySqlConfig;
using connection_config::MySqlTlsMode;

// An empty record must already give a usable host, port and user, while password, database, init
// and TLS stay unset. The second half fills the fields and expects them to arrive unchanged.
TEST(MySqlClientOptions, DefaultsAndFields) {
  auto o = client_options(MySqlConfig{}, nullptr);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->host, "localhost");
  EXPECT_EQ(o->port, 3306);
  EXPECT_EQ(o->user, "");
  EXPECT_FALSE(o->password);
  EXPECT_FALSE(o->database);
  EXPECT_TRUE(o->init.empty());
  EXPECT_FALSE(o->tls);

  MySqlConfig r;
  r.host = "db.example";
  r.port = 3307;
  r.user = "u";
  r.password = "p";
  r.database = "d";
  // Two statements in one text, to show that the text is not split at the semicolon: init gets a
  // single entry holding both.
  r.initial = "SET @a = 1; SET @b = 2";
  o = client_options(r, nullptr);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->host, "db.example");
  EXPECT_EQ(o->port, 3307);
  EXPECT_EQ(o->password, "p");
  EXPECT_EQ(o->database, "d");
  EXPECT_EQ(o->init, std::vector<std::string>{"SET @a = 1; SET @b = 2"});
}

TEST(MySqlClientOptions, TlsByMode) {
  struct Case {
    // `unchecked` is the expected value of both the certificate and the host name switch, which
    // move together here. `identity` says whether the client certificate and key are handed over.
    MySqlTlsMode mode;
    std::optional<std::string> cert, key, ca;
    bool tls, unchecked, identity;
  };
  // The rows fix three rules. Disabled yields no TLS even with all files given. Required skips the
  // checks and RequiredVerify keeps them, whatever files are set. An identity needs both halves:
  // "C" without a key, or "K" without a certificate, gives neither, while the CA is passed on
  // regardless.
  const Case cases[] = {
      {MySqlTlsMode::Disabled, "C", "K", "A", false, false, false},
      {MySqlTlsMode::Required, std::nullopt, std::nullopt, std::nullopt, true, true, false},
      {MySqlTlsMode::Required, "C", "K", "A", true, true, true},
      {MySqlTlsMode::RequiredVerify, "C", std::nullopt, "A", true, false, false},
      {MySqlTlsMode::RequiredVerify, std::nullopt, "K", std::nullopt, true, false, false},
      {MySqlTlsMode::RequiredVerify, "C", "K", std::nullopt, true, false, true},
  };
  for (const Case& c : cases) {
    MySqlConfig r;
    r.tls.mode = c.mode;
    r.tls.config = {c.cert, c.key, c.ca};
    auto o = client_options(r, nullptr);
    ASSERT_TRUE(o);
    ASSERT_EQ(o->tls.has_value(), c.tls);
    // Without TLS the optional is empty, so the checks below must not dereference it.
    if (!c.tls) continue;
    EXPECT_EQ(o->tls->accept_invalid_certificates, c.unchecked);
    EXPECT_EQ(o->tls->skip_host_name_validation, c.unchecked);
    EXPECT_EQ(o->tls->identity_cert.has_value(), c.identity);
    EXPECT_EQ(o->tls->identity_key.has_value(), c.identity);
    EXPECT_EQ(o->tls->extra_root, c.ca);
  }
}

TEST(ManticoreClientOptions, PortUserAndReadOnly) {
  struct Case { std::optional<std::uint16_t> port; bool readonly; std::optional<std::string> initial;
                std::uint16_t want_port; std::vector<std::string> want_init; };
  const Case cases[] = {
      {std::nullopt, false, std::nullopt, 9306, {}},
      {9312, false, "SET a = 1", 9312, {"SET a = 1"}},
      {std::nullopt, true, std::nullopt, 9306, {"SET ro = 1;"}},
      {std::nullopt, true, "SHOW TABLES", 9306, {"SET ro = 1; SHOW TABLES"}},
  };
  for (const Case& c : cases) {
    ManticoreSearchConfig m;
    m.host = "search";
    m.port = c.port;
    m.readonly = c.readonly;
    m.initial = c.initial;
    // Runs both conversions in a row, so the expected init is the merged text as one list entry,
    // or an empty list when neither read-only nor an initial text is set.
    auto o = client_options(manticore_options(m), nullptr);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->host, "search");
    EXPECT_EQ(o->port, c.want_port);
    EXPECT_EQ(o->user, "");
    EXPECT_FALSE(o->password);
    EXPECT_FALSE(o->database);
    EXPECT_EQ(o->init, c.want_init);
  }
}

// Each kind holding a MySqlConfig reaches its own default port when its
// record gives none, and keeps the port it gives.
TEST(MySqlClientOptions, EachKindOfTheFamilyGetsItsOwnDefaultPort) {
  namespace cc = connection_config;
  std::size_t family = 0;
  for (auto config : cc::empty_configs()) {
    // The pointer refers into `config`, the loop's own copy, so the port written through it below
    // is what the second family_record call sees.
    auto* record = config.options_if<MySqlConfig>();
    if (!record) continue;
    ++family;
    EXPECT_EQ(family_record(config).port, cc::default_port(config.kind())) << config.type_name();
    record->port = 3307;
    EXPECT_EQ(family_record(config).port, 3307) << config.type_name();
  }
  // Keeps the test from passing without having checked anything, should no kind hold a
  // MySqlConfig.
  EXPECT_GE(family, 2u);
}

}  // namespace
}  // namespace velmorine::engines::mysql
