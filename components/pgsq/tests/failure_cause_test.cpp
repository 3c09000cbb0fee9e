// The cause each failure carries beside its text: one scripted server per case.
#include "support/fake_server.hpp"
#include "support/run.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace velmorine;
using namespace velmorine::pgsq;
using namespace velmorine::pgsq::testing;
using runtime::FailureCause;
using runtime::failure_cause_name;

namespace {

PgsqConfig fake_config(std::uint16_t port) {
  PgsqConfig c = pgsq_config_default();
  c.host = "127.0.0.1";
  c.port = port;
  c.user = "u";
  c.password = "pencil";
  c.ssl_mode = PostgresTlsMode::Disabled;
  c.connect_step_limit = std::chrono::milliseconds(200);
  return c;
}

// Answers the start-up with `startup`; with `query` set, logs in and answers
// the first query with it. Then ends its side of the stream, or (silent)
// waits for the client to give up.
awaitable<void> script(tcp::socket s, std::string startup, std::string query, bool silent) {
  co_await read_untyped(s);
  if (!silent) {
    co_await send(s, startup);
    if (!query.empty()) {
      co_await read_typed(s);
      co_await send(s, query);
    }
    s.shutdown(tcp::socket::shutdown_send);
  }
  co_await drain(s);
}

std::string logged_in() { return auth_ok() + ready(); }

}  // namespace

TEST(PgsqFailureCause, EachFailureKeepsItsCause) {
  struct Case {
    const char* what;
    std::string startup;
    std::string query;  // empty: the failure comes at start-up
    bool silent;
    FailureCause cause;
  } cases[] = {
      {"wrong password", error_response({{'S', "FATAL"}, {'C', "28P01"}, {'M', "password authentication failed"}}), "",
       false, FailureCause::Login},
      {"no such role", error_response({{'S', "FATAL"}, {'C', "28000"}, {'M', "role does not exist"}}), "", false,
       FailureCause::Login},
      {"too many connections", error_response({{'S', "FATAL"}, {'C', "53300"}, {'M', "too many"}}), "", false,
       FailureCause::ServerRefusal},
      {"garbage at start-up", "R" + be32(3), "", false, FailureCause::Protocol},
      {"unexpected message", command_complete("SELECT 1"), "", false, FailureCause::Protocol},
      {"closed at start-up", "", "", false, FailureCause::LostConnection},
      {"silent at start-up", "", "", true, FailureCause::Timeout},
      {"refused statement", logged_in(),
       error_response({{'S', "ERROR"}, {'C', "42P01"}, {'M', "relation does not exist"}}) + ready(), false,
       FailureCause::ServerRefusal},
      {"terminated by the administrator", logged_in(),
       error_response({{'S', "FATAL"}, {'C', "57P01"}, {'M', "terminating connection"}}), false,
       FailureCause::LostConnection},
      {"closed mid-reply", logged_in(), row_description({{"a", 23}}) + data_row({"1"}), false,
       FailureCause::LostConnection},
      {"garbage mid-reply", logged_in(), "q" + be32(4), false, FailureCause::Protocol},
  };
  for (const auto& c : cases) {
    FakeServer server([&c](tcp::socket s) { return script(std::move(s), c.startup, c.query, c.silent); });
    auto client = run(pgsq_connect(fake_config(server.port())));
    PgsqError error;
    if (c.query.empty()) {
      ASSERT_FALSE(client) << c.what;
      error = client.error();
    } else {
      ASSERT_TRUE(client) << c.what << ": " << client.error().message();
      auto rows = run(execute_simple_query(*client, "SELECT a FROM t"));
      ASSERT_FALSE(rows) << c.what;
      error = rows.error();
    }
    EXPECT_EQ(failure_cause_name(error.cause()), failure_cause_name(c.cause)) << c.what << ": " << error.message();
  }
}

TEST(PgsqFailureCause, NoServerIsTheNetworks) {
  auto client = run(pgsq_connect(fake_config(1)));
  ASSERT_FALSE(client);
  EXPECT_EQ(failure_cause_name(client.error().cause()), "Network") << client.error().message();
}

// The texts the client composes itself, as the pages show them.
TEST(PgsqErrorText, TheClientsOwnTexts) {
  EXPECT_EQ(PgsqError::hmac().message(), "Hmac::<Sha256> error: invalid length");
  EXPECT_EQ(PgsqError::too_large("Result too large: more than 10 bytes of rows").message(),
            "Result too large: more than 10 bytes of rows");
  EXPECT_EQ(failure_cause_name(PgsqError::too_large("x").cause()), "Unclassified");
}
