// The cause each failure carries beside its text, against the fake server.
#include "support/fake_server.hpp"

#include <tds/client.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace velmorine::tds {
namespace {

using runtime::FailureCause;
using runtime::failure_cause_name;
using testing::FakeServer;
using testing::run;

// Takes a port rather than a server, so that a test can also aim at a port where nothing listens
// any more.
ClientConfig config_for(std::uint16_t port) {
  ClientConfig c;
  c.host = "127.0.0.1";
  c.port = port;
  c.trust_server_certificate = true;
  c.auth = SqlLogin{"sa", "Secret-1"};
  c.connect_timeout = std::chrono::milliseconds(5000);
  c.login_timeout = std::chrono::milliseconds(5000);
  return c;
}

// Of the failures an open connection can meet, the I/O and protocol ones
// break it; the server's own errors and a value this client cannot read
// leave it usable.
TEST(TdsFailureCause, OnlyIoAndProtocolFailuresBreakTheConnection) {
  // Only the number is set. Both messages must leave the connection usable, the login refusal
  // included.
  ServerMessage refused_login;
  refused_login.number = 18456;
  ServerMessage divide_by_zero;
  divide_by_zero.number = 8134;
  struct Case {
    TdsError failure;
    bool breaks;
  };
  // The errors are built directly, without a server, so this tests the mapping from error to cause
  // and nothing of the client. The three I/O rows differ in the cause they are given, and all of
  // them must break the connection.
  const Case cases[] = {
      {TdsError::io("reset", FailureCause::LostConnection), true},
      {TdsError::io("timed out", FailureCause::Timeout), true},
      {TdsError::io("unreachable", FailureCause::Network), true},
      {TdsError::protocol("the answer is larger than 65536 bytes"), true},
      {TdsError::from_server(divide_by_zero), false},
      {TdsError::from_server(refused_login), false},
      {TdsError::of(ErrorKind::Unsupported, "Values of user-defined types are not supported"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(runtime::breaks_connection(c.failure.cause()), c.breaks)
        << c.failure.text << ": " << failure_cause_name(c.failure.cause());
}

// Failures while connecting, each with the cause a caller would act on. A rejected certificate
// counts as Network, while a server without encryption counts as ServerRefusal.
TEST(TdsFailureCause, LoggingIn) {
  struct Case {
    const char* what;
    std::vector<std::string> server;
    // A plain function pointer: the lambdas below convert to it only as long as they capture
    // nothing.
    void (*adjust)(ClientConfig&);
    FailureCause cause;
  };
  const Case cases[] = {
      {"wrong password", {}, [](ClientConfig& c) { c.auth = SqlLogin{"sa", "nope"}; }, FailureCause::Login},
      {"a database the login cannot open", {}, [](ClientConfig& c) { c.database = "forbidden"; }, FailureCause::Login},
      {"a certificate not trusted", {}, [](ClientConfig& c) { c.trust_server_certificate = false; },
       FailureCause::Network},
      {"no encryption offered", {"--encryption", "notsup"}, [](ClientConfig&) {}, FailureCause::ServerRefusal},
      {"a security token to a SQL login", {"--security-token"}, [](ClientConfig&) {}, FailureCause::Protocol},
  };
  for (const auto& c : cases) {
    // Started anew for each case, because the arguments that shape its behaviour are given at the
    // start.
    FakeServer server(c.server);
    auto config = config_for(server.port());
    c.adjust(config);
    auto client = run(Client::connect(config));
    ASSERT_FALSE(client) << c.what;
    // Compares names instead of enum values, so that a failing test prints words rather than
    // numbers.
    EXPECT_EQ(failure_cause_name(client.error().cause()), failure_cause_name(c.cause))
        << c.what << ": " << client.error().text;
  }
}

TEST(TdsFailureCause, NoServerIsTheNetworks) {
  // The server lives only in the inner block below. It is destroyed before the client connects,
  // which leaves a port that was just in use but no longer has a server behind it.
  std::uint16_t port = 0;
  { FakeServer gone; port = gone.port(); }
  auto client = run(Client::connect(config_for(port)));
  ASSERT_FALSE(client);
  EXPECT_EQ(failure_cause_name(client.error().cause()), "Network") << client.error().text;
}

// Here the login succeeds and the failure comes with a request: once the server hangs up, once it
// sends more than the client accepts.
TEST(TdsFailureCause, OnAnOpenConnection) {
  struct Case {
    const char* sql;
    FailureCause cause;
  };
  const Case cases[] = {
      {"velmorine:drop", FailureCause::LostConnection},
      {"velmorine:flood-payload", FailureCause::Protocol},
  };
  for (const auto& c : cases) {
    // A new server and client for each case, so that a broken connection cannot affect the next
    // one.
    FakeServer server;
    auto config = config_for(server.port());
    config.max_response_bytes = 64 * 1024;  // the flood stops at this bound
    auto client = run(Client::connect(config));
    ASSERT_TRUE(client) << client.error().text;
    auto r = run(client->batch(c.sql));
    ASSERT_FALSE(r) << c.sql;
    EXPECT_EQ(failure_cause_name(r.error().cause()), failure_cause_name(c.cause)) << c.sql << ": " << r.error().text;
    // Both causes break the connection: the client is spent.
    ASSERT_TRUE(runtime::breaks_connection(r.error().cause())) << c.sql;
    auto again = run(client->batch("SELECT 1 AS a"));
    ASSERT_FALSE(again) << c.sql;
    // The second failure does not repeat the first cause: after the flood, a Protocol failure, the
    // spent client also reports a lost connection.
    EXPECT_EQ(failure_cause_name(again.error().cause()), "LostConnection") << again.error().text;
  }
}

}  // namespace
}  // namespace velmorine::tds
