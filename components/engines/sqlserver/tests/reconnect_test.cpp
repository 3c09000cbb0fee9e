// Which failures cost a stored connection its client, against the fake TDS
// server: a failure whose cause breaks the connection opens a fresh client
// (a second login) before the next statement, the server's own refusal
// leaves the client in place.
#include "support/fake_server.hpp"

#include <engines/sqlserver/sqlserver.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace velmorine::engines::sqlserver {
namespace {

using runtime::FailureCause;
using runtime::failure_cause_name;
using tds::testing::FakeServer;
using tds::testing::run;

SqlServerSettings settings_for(const FakeServer& server) {
  SqlServerSettings s;
  s.client.host = "127.0.0.1";
  s.client.port = server.port();
  s.client.trust_server_certificate = true;
  s.client.auth = tds::SqlLogin{"sa", "Secret-1"};
  s.client.connect_timeout = std::chrono::milliseconds(5000);
  s.client.login_timeout = std::chrono::milliseconds(5000);
  s.client.max_response_bytes = 64 * 1024;  // a flood stops at this bound
  return s;
}

std::size_t logins(const FakeServer& server) {
  auto log = server.log();
  return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const std::string& l) {
    return l.find("\"event\": \"login\"") != std::string::npos;
  }));
}

TEST(SqlServerReconnect, ABreakingCauseOpensAFreshClientARefusalDoesNot) {
  struct Case {
    const char* sql;
    FailureCause cause;
    bool fresh_client;
  };
  const Case cases[] = {
      {"velmorine:drop", FailureCause::LostConnection, true},
      {"velmorine:flood-payload", FailureCause::Protocol, true},
      {"SELECT 1/0", FailureCause::ServerRefusal, false},
      {"SELECT * FROM #missing", FailureCause::ServerRefusal, false},
  };
  for (const auto& c : cases) {
    FakeServer server;
    auto conn = run(mssql_connect(settings_for(server)));
    ASSERT_TRUE(conn) << conn.error().message();
    ASSERT_EQ(logins(server), 1u);
    auto failed = run(mssql_query(*conn, c.sql));
    ASSERT_FALSE(failed) << c.sql;
    EXPECT_EQ(failure_cause_name(failed.error().cause), failure_cause_name(c.cause))
        << c.sql << ": " << failed.error().message();
    EXPECT_EQ(logins(server), c.fresh_client ? 2u : 1u) << c.sql;
    // Either way the next statement runs.
    auto next = run(mssql_query(*conn, "SELECT 1 AS a"));
    ASSERT_TRUE(next) << c.sql << ": " << next.error().message();
    EXPECT_EQ(next->rows.at(0).at(0), cell::CellValue(std::int32_t{1})) << c.sql;
    EXPECT_EQ(logins(server), c.fresh_client ? 2u : 1u) << c.sql;
  }
}

}  // namespace
}  // namespace velmorine::engines::sqlserver
