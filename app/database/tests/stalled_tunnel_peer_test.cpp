// A statement stalled by a silent server behind the SSH tunnel is cut off as
// one on a direct socket is: the tunnelled stream ends when its window lets
// the connection go. The real OpenSSH peer forwards to a hostile loopback
// PostgreSQL server.
#include "support/command_harness.hpp"
#include "support/stalling_server.hpp"

#include <json/write.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

using namespace velmorine;
using namespace velmorine::app_database_test;

struct StalledThroughTunnel : CommandHarness {
  static std::string config(std::uint16_t port) {
    std::ifstream in(test_support::env("VELMORINE_SSH_KEYS").value_or("") + "/ed25519");
    std::string key((std::istreambuf_iterator<char>(in)), {});
    std::string out = R"({"config":{"type":"PostgreSQL","options":{"host":"127.0.0.1","port":)" +
                      std::to_string(port) +
                      R"(,"user":"u","password":"","database":"d","tls":{"mode":"Disabled","config":{}},)"
                      R"("proxy":{"type":"ssh","options":{"host":"127.0.0.1","port":)" +
                      test_support::env("VELMORINE_SSH_PORT").value_or("22") + R"(,"user":)";
    json::append_string(out, test_support::env("VELMORINE_SSH_USER").value_or(""));
    out += R"(,"auth":{"type":"key","options":{"key":)";
    json::append_string(out, key);
    return out + "}}}}}}}";
  }
};

TEST_F(StalledThroughTunnel, EndsSoonAfterItsWindowCloses) {
  VELMORINE_PEER("VELMORINE_SSH_PORT");
  StallingServer server(&postgres_script);
  ASSERT_EQ(shown(invoke("connect", config(server.port()))), "ok null");
  auto pending = start("sql_execute", sql_arg("SELECT 'stall'"));
  ASSERT_TRUE(server.wait_until(server.stalled_counter(), 1, std::chrono::seconds(20)));
  EXPECT_EQ(shown(invoke("close", "{}")), "ok null");
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the statement still waits on the silent server";
  EXPECT_EQ(pending.get().kind, Answer::Error);
  EXPECT_TRUE(server.wait_until(server.stalled_ended_counter(), 1, std::chrono::seconds(20)))
      << "the tunnel's end of the stalled connection is closed";
  EXPECT_GE(server.cancel_requests(), 1);
}
