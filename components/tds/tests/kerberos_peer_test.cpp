// Integrated logins with a real KDC (tests/peers/kerberos.sh): the user's
// ticket from the cache, the service principal the client derives from host
// and port, and the fake server checking both with the service keytab.
#include "support/fake_server.hpp"

#include <tds/client.hpp>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>

namespace velmorine::tds {
namespace {

using test_support::env;
using testing::FakeServer;
using testing::run;

class Kerberos : public ::testing::Test {
 protected:
  // A FakeServer started after this inherits both variables, since it is spawned with the current
  // environment.
  void SetUp() override {
    // When the variable is unset this returns from SetUp with a skip or a failure, and gtest then
    // leaves out the test body.
    VELMORINE_PEER("VELMORINE_KRB5_CCACHE");
    ::setenv("KRB5_CONFIG", env("VELMORINE_KRB5_CONFIG")->c_str(), 1);
    ::setenv("KRB5CCNAME", env("VELMORINE_KRB5_CCACHE")->c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KRB5_CONFIG");
    ::unsetenv("KRB5CCNAME");
  }

  static std::vector<std::string> server_args(const std::string& user) {
    return {"--keytab", *env("VELMORINE_KRB5_KEYTAB"), "--krb5-config", *env("VELMORINE_KRB5_CONFIG"),
            "--kerberos-user", user, "--ports", *env("VELMORINE_KRB5_SERVICE_PORTS")};
  }
  static ClientConfig integrated(const FakeServer& s, std::string host = "localhost") {
    ClientConfig c;
    c.host = std::move(host);
    c.port = s.port();
    // FakeServer makes a fresh self-signed certificate each time, which no certificate authority
    // vouches for.
    c.trust_server_certificate = true;
    c.auth = IntegratedLogin{};
    c.connect_timeout = std::chrono::milliseconds(5000);
    c.login_timeout = std::chrono::milliseconds(10000);
    c.blocking_pool = &testing::test_runtime().blocking_pool();
    return c;
  }
  // Searches the raw JSON lines, so a part must match the server's own quoting and spacing. The
  // log file is read again at each call.
  static bool logged(const FakeServer& s, const std::string& part) {
    auto log = s.log();
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

TEST_F(Kerberos, LogsInWithTheTicketOfTheCache) {
  FakeServer server(server_args(*env("VELMORINE_KRB5_USER")));
  auto client = run(Client::connect(integrated(server)));
  ASSERT_TRUE(client) << client.error().text;
  auto r = run(client->batch("SELECT 1 AS a"));
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->results.at(0).rows.at(0).at(0), cell::CellValue(std::int32_t{1}));
  EXPECT_TRUE(logged(server, "\"principal\": \"" + *env("VELMORINE_KRB5_USER") + "\""));
  EXPECT_TRUE(logged(server, "\"integrated\": true"));
  EXPECT_TRUE(logged(server, "\"user\": \"\"")) << "no user name is sent";
}

TEST_F(Kerberos, Refusals) {
  // Nothing is written to this folder, so the path "none" in it names a cache that does not exist.
  test_support::TempDir empty;
  struct Case {
    const char* what;
    std::string kerberos_user;  // the one the server lets in
    std::string host;
    std::string ccache;
    ErrorKind kind;
    std::vector<std::string> texts;
    bool reaches_login;
  };
  const std::string user = *env("VELMORINE_KRB5_USER");
  // The first two cases fail in the client while it gets its ticket, so no login is logged. In the
  // third the ticket is good and the login arrives, but the server was told to let in someone
  // else; its error names the ticket's principal, not the expected one.
  const Case cases[] = {
      {"no ticket in the cache", user, "localhost", "FILE:" + (empty.path() / "none").string(),
       ErrorKind::Authentication, {"No Kerberos ticket is available", "run kinit"}, false},
      {"a service principal the KDC does not know", user, "127.0.0.1", *env("VELMORINE_KRB5_CCACHE"),
       ErrorKind::Authentication, {"Integrated authentication to MSSQLSvc/127.0.0.1:", "not found in Kerberos database"},
       false},
      {"a principal the server does not let in", "someone-else@" + *env("VELMORINE_KRB5_REALM"), "localhost",
       *env("VELMORINE_KRB5_CCACHE"), ErrorKind::Server, {"Login failed for user '" + user + "'.", "error 18456"}, true},
  };
  for (const auto& c : cases) {
    ::setenv("KRB5CCNAME", c.ccache.c_str(), 1);
    // A new server for each case brings a log of its own, so the login check below cannot match an
    // earlier case.
    FakeServer server(server_args(c.kerberos_user));
    auto client = run(Client::connect(integrated(server, c.host)));
    ASSERT_FALSE(client) << c.what;
    EXPECT_EQ(client.error().kind, c.kind) << c.what << ": " << client.error().text;
    for (const auto& t : c.texts)
      EXPECT_NE(client.error().text.find(t), std::string::npos) << c.what << ": " << client.error().text;
    EXPECT_EQ(logged(server, "\"event\": \"login\""), c.reaches_login) << c.what;
  }
}

}  // namespace
}  // namespace velmorine::tds
