// The client against servers that answer badly on purpose, on loopback: a
// handshake reply that grows without end or trickles in, and replies that
// inflate in memory. Each server would go on forever; the client stops at
// its bound with a clear error.
#include "support/run.hpp"

#include <resp/error.hpp>
#include <test_support/loopback_server.hpp>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace velmorine::resp {
namespace {

using test_support::send_all;
using testing::run;

// Answers the HELLO with `hello`, then every later request with `answer`;
// either keeps writing until the client goes away.
using Answer = std::function<void(int fd)>;

void serve(int fd, const Answer& hello, const Answer& answer) {
  char buf[4096];
  for (bool first = true;; first = false) {
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
    (first ? hello : answer)(fd);
  }
}

Answer says(std::string reply) {
  return [reply](int fd) { send_all(fd, reply); };
}

// The head, then `item` again and again.
Answer endless(std::string head, std::string item) {
  return [head, item](int fd) {
    std::string burst;
    while (burst.size() < 65536) burst += item;
    if (!send_all(fd, head)) return;
    while (send_all(fd, burst)) {
    }
  };
}

const Answer hello_ok = says("%1\r\n+server\r\n+redis\r\n");

ClientOptions options_for(const test_support::LoopbackServer& server) {
  ClientOptions o;
  o.host = "127.0.0.1";
  o.port = server.port();
  o.connect_timeout = std::chrono::milliseconds(300);
  return o;
}

std::vector<Command> one(Command c) {
  std::vector<Command> v;
  v.push_back(std::move(c));
  return v;
}

TEST(HostileRedisServer, TheHandshakeIsBoundedInMemoryAndTime) {
  struct Case {
    const char* what;
    Answer hello;
    const char* error;
  };
  const Case cases[] = {
      {"a HELLO map of endless fields", endless("%1000\r\n", "$10000\r\n" + std::string(10000, 'x') + "\r\n"),
       "Reply too large (more than 262144 bytes in memory)"},
      {"a HELLO map of a million fields", endless("%1000000\r\n", "+f\r\n"), "Reply has too many elements (1000000)"},
      {"a HELLO reply one byte at a time",
       [](int fd) {
         send_all(fd, "%7\r\n");
         while (send_all(fd, "+")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
       },
       "Failed to connect - Io: timed out"},
  };
  for (const auto& c : cases) {
    test_support::LoopbackServer server([&](int fd) { serve(fd, c.hello, hello_ok); });
    auto client = run(Client::open(options_for(server)));
    ASSERT_FALSE(client) << c.what;
    EXPECT_NE(client.error().text.find(c.error), std::string::npos) << c.what << ": " << client.error().text;
  }
}

TEST(HostileRedisServer, AReplyIsBoundedByWhatItTakesInMemory) {
  struct Case {
    const char* what;
    Answer answer;
    ParseLimits limits;
    const char* error;
  };
  ParseLimits budget;
  budget.max_reply_bytes = 1 << 20;
  const Case cases[] = {
      // 4 bytes on the wire, a whole reply record in memory each.
      {"endless small integers", endless("*10000000\r\n", ":1\r\n"), budget,
       "Reply too large (more than 1048576 bytes in memory)"},
      {"endless short texts", endless("*10000000\r\n", "$1\r\nx\r\n"), budget,
       "Reply too large (more than 1048576 bytes in memory)"},
      {"more elements than a request takes", endless("*20000000\r\n", ":1\r\n"), ParseLimits{},
       "Reply has too many elements (20000000)"},
  };
  for (const auto& c : cases) {
    test_support::LoopbackServer server([&](int fd) { serve(fd, hello_ok, c.answer); });
    auto client = run(Client::open(options_for(server)));
    ASSERT_TRUE(client) << client.error().text;
    auto r = run((*client)->request(one(Command("LRANGE").arg("k").arg("0").arg("-1")), c.limits));
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().text.find(c.error), std::string::npos) << c.what << ": " << r.error().text;
    (*client)->close();
  }
}

}  // namespace
}  // namespace velmorine::resp
