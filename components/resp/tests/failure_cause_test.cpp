// The cause each failure carries beside its text: scripted servers on
// loopback, one per case, failing the handshake or the first request.
#include "support/run.hpp"

#include <resp/error.hpp>
#include <test_support/loopback_server.hpp>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>

namespace velmorine::resp {
namespace {

using runtime::FailureCause;
using runtime::failure_cause_name;
using test_support::send_all;
using testing::run;

// What the server does with one request: answers it, hangs up, or waits
// for the client to give up.
struct Step {
  enum { Answer, HangUp, Silent } action = Answer;
  std::string reply;
};

Step answer(std::string reply) { return {Step::Answer, std::move(reply)}; }
const Step hang_up{Step::HangUp, {}};
const Step silent{Step::Silent, {}};
// A map of one pair, server to redis. This is enough of a HELLO reply for open to succeed, as
// ARequest asserts.
const Step hello_ok = answer("%1\r\n+server\r\n+redis\r\n");

// Plays one step per recv, the first for the handshake and the second for the request. The bytes
// received are not parsed: whatever one recv returns counts as one request.
void serve(int fd, const Step& hello, const Step& request) {
  char buf[4096];
  for (const Step* step : {&hello, &request}) {
    // Zero means that the client closed the connection, a negative value that the read failed;
    // either way there is nobody left to answer.
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
    if (step->action == Step::HangUp) return;
    if (step->action == Step::Silent) {
      // Keeps reading without answering, so the connection stays open until the client's own time
      // limit makes it leave.
      while (::recv(fd, buf, sizeof buf, 0) > 0) {
      }
      return;
    }
    if (!send_all(fd, step->reply)) return;
  }
}

ClientOptions options_for(std::uint16_t port) {
  ClientOptions o;
  o.host = "127.0.0.1";
  o.port = port;
  // Both limits are short because a silent server is tried in the handshake and again in a
  // request, and each case waits for its limit to pass.
  o.connect_timeout = std::chrono::milliseconds(300);
  o.idle_timeout = std::chrono::milliseconds(300);
  return o;
}

struct Case {
  const char* what;
  Step step;
  FailureCause cause;
};

}  // namespace

TEST(RespFailureCause, TheHandshake) {
  const Case cases[] = {
      {"a wrong password", answer("-WRONGPASS invalid username-password pair or user is disabled.\r\n"),
       FailureCause::Login},
      {"a password required", answer("-NOAUTH HELLO must be called with the client already authenticated\r\n"),
       FailureCause::Login},
      {"a refused HELLO", answer("-ERR unknown command 'HELLO'\r\n"), FailureCause::ServerRefusal},
      {"garbage", answer("?what\r\n"), FailureCause::Protocol},
      {"a server that hangs up", hang_up, FailureCause::LostConnection},
      {"a server that says nothing", silent, FailureCause::Timeout},
  };
  for (const auto& c : cases) {
    // The case's step answers the HELLO here. The lambda holds c by reference, which works because
    // the server is destroyed within the same loop pass.
    test_support::LoopbackServer server([&](int fd) { serve(fd, c.step, hello_ok); });
    auto client = run(Client::open(options_for(server.port())));
    ASSERT_FALSE(client) << c.what;
    // Comparing names instead of enum values makes a mismatch print readable words.
    EXPECT_EQ(failure_cause_name(client.error().cause()), failure_cause_name(c.cause))
        << c.what << ": " << client.error().text;
  }
}

TEST(RespFailureCause, ARequest) {
  const Case cases[] = {
      {"a refused command", answer("-ERR wrong number of arguments for 'get' command\r\n"),
       FailureCause::ServerRefusal},
      {"a password required", answer("-NOAUTH Authentication required.\r\n"), FailureCause::Login},
      {"garbage", answer("?what\r\n"), FailureCause::Protocol},
      {"a server that hangs up mid-reply", answer("*2\r\n:1\r\n"), FailureCause::LostConnection},
      {"a server that says nothing", silent, FailureCause::Timeout},
  };
  for (const auto& c : cases) {
    test_support::LoopbackServer server([&](int fd) {
      // The handshake gets a good answer and only the request meets the case's step. Sending is
      // then shut down, which gives the client an end of stream.
      serve(fd, hello_ok, c.step);
      ::shutdown(fd, SHUT_WR);
    });
    auto client = run(Client::open(options_for(server.port())));
    // The streamed message is evaluated only if the assertion fails, so error() is not called on a
    // client that opened.
    ASSERT_TRUE(client) << c.what << ": " << client.error().text;
    std::vector<Command> get;
    get.push_back(std::move(Command("GET").arg("k")));
    auto r = run((*client)->request(std::move(get)));
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(failure_cause_name(r.error().cause()), failure_cause_name(c.cause)) << c.what << ": " << r.error().text;
    (*client)->close();
  }
}

TEST(RespFailureCause, NoServerIsTheNetworks) {
  std::uint16_t port = 0;
  {
    // Borrows a port from a server that is gone at the end of this scope, so the connect below
    // finds no listener.
    test_support::LoopbackServer gone([](int) {});
    port = gone.port();
  }
  auto client = run(Client::open(options_for(port)));
  ASSERT_FALSE(client);
  EXPECT_EQ(failure_cause_name(client.error().cause()), "Network") << client.error().text;
}

}  // namespace velmorine::resp
