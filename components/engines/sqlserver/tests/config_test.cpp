// What a stored MSSQL record opens a client with.
#include <engines/sqlserver/sqlserver.hpp>

#include <gtest/gtest.h>

namespace velmorine::engines::sqlserver {
namespace {

// Varies only the host and the port; the login and the database are fixed. Fields not set here
// keep the defaults of MsSqlConfig, and SettingsCarriedOver relies on that for its first half.
connection_config::MsSqlConfig record(std::optional<std::string> host, std::optional<std::uint16_t> port) {
  connection_config::MsSqlConfig r;
  r.host = std::move(host);
  r.port = port;
  r.auth = connection_config::MsSqlServerAuth{"sa", "pw"};
  r.database = "";
  return r;
}

// Host and port fall back independently: "." with no port gives localhost and 1433, while a record
// that names both, db.example and 14330, comes through unchanged.
TEST(SqlServerConfig, HostAndPort) {
  struct Case {
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    const char* want_host;
    std::uint16_t want_port;
  };
  const Case cases[] = {{std::nullopt, std::nullopt, "localhost", 1433},
                        {".", std::nullopt, "localhost", 1433},
                        {"db.example", 14330, "db.example", 14330}};
  for (const auto& c : cases) {
    auto s = mssql_client_config(record(c.host, c.port));
    EXPECT_EQ(s.client.host, c.want_host);
    EXPECT_EQ(s.client.port, c.want_port);
  }
}

// Converts one record twice, first with its defaults and then with the settings changed, so a
// setting that is ignored or hard-wired fails in one of the two halves.
TEST(SqlServerConfig, SettingsCarriedOver) {
  auto r = record("h", std::nullopt);
  auto plain = mssql_client_config(r);
  EXPECT_FALSE(plain.client.trust_server_certificate) << "a record without the setting checks the certificate";
  EXPECT_FALSE(plain.client.readonly_intent);
  EXPECT_FALSE(plain.initial);
  EXPECT_EQ(plain.client.application_name, "Velmorine");
  // ASSERT rather than EXPECT, since std::get on the next line throws when the variant holds
  // another login type.
  ASSERT_TRUE(std::holds_alternative<tds::SqlLogin>(plain.client.auth));
  EXPECT_EQ(std::get<tds::SqlLogin>(plain.client.auth).user, "sa");

  r.trust_server_certificate = true;
  r.readonly = true;
  r.initial = "";
  r.database = "shop";
  r.auth = connection_config::MsSqlIntegratedAuth{};
  auto s = mssql_client_config(r);
  EXPECT_TRUE(s.client.trust_server_certificate);
  EXPECT_TRUE(s.client.readonly_intent);
  // Stops the test when the optional is empty, because dereferencing it below would be undefined.
  ASSERT_TRUE(s.initial);
  EXPECT_EQ(*s.initial, "") << "an empty initial text still runs";
  EXPECT_EQ(s.client.database, "shop");
  EXPECT_TRUE(std::holds_alternative<tds::IntegratedLogin>(s.client.auth));
}

}  // namespace
}  // namespace velmorine::engines::sqlserver
