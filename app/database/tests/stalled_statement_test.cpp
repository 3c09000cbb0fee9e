// A statement whose server went silent in the middle of a row, and ignores
// the request to cancel it, still ends soon after its window lets the
// connection go (closed, or connected anew): its command answers an error and
// the connection's socket is closed. Hostile loopback servers stand in for
// PostgreSQL and MySQL.
#include "support/command_harness.hpp"
#include "support/stalling_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

using namespace velmorine;
using namespace velmorine::app_database_test;

namespace {

std::string postgres_at(std::uint16_t port) {
  return R"({"config":{"type":"PostgreSQL","options":{"host":"127.0.0.1","port":)" + std::to_string(port) +
         R"(,"user":"u","password":"","database":"d","tls":{"mode":"Disabled","config":{}}}}})";
}

std::string mariadb_at(std::uint16_t port) {
  return R"({"config":{"type":"MariaDB","options":{"host":"127.0.0.1","port":)" + std::to_string(port) +
         R"(,"user":"u","password":null,"database":null,"readonly":false,"initial":null,)"
         R"("tls":{"mode":"Disabled","config":{"cert":null,"key":null,"ca":null}},"proxy":null}}})";
}

}  // namespace

struct StalledStatement : CommandHarness {
  StalledStatement() { state->context.blocking_pool = &rt.blocking_pool(); }
};

TEST_F(StalledStatement, EndsSoonAfterItsWindowLetsGoWhateverTheServerDoes) {
  struct Case {
    const char* engine;
    StallingServer::Script script;
    std::string (*config)(std::uint16_t port);
    bool asks_to_cancel;  // the engine has a cancel request to send first
  };
  const Case cases[] = {
      {"PostgreSQL", &postgres_script, &postgres_at, true},
      {"MariaDB", &mysql_script, &mariadb_at, false},
  };
  for (const Case& c : cases) {
    for (const std::string how : {"close", "connect"}) {
      SCOPED_TRACE(std::string(c.engine) + " " + how);
      StallingServer server(c.script);
      const std::string window = std::string("stall-") + c.engine;
      ASSERT_EQ(shown(invoke("connect", c.config(server.port()), window)), "ok null");
      auto pending = start("sql_execute", sql_arg("SELECT 'stall'"), window);
      ASSERT_TRUE(server.wait_until(server.stalled_counter(), 1, std::chrono::seconds(20)));
      if (how == "close") {
        EXPECT_EQ(shown(invoke("close", "{}", window)), "ok null");
      } else {
        EXPECT_EQ(shown(invoke("connect", c.config(server.port()), window)), "ok null");
      }
      // Without the cut-off it would wait for as long as the socket lives.
      ASSERT_EQ(pending.wait_for(std::chrono::seconds(30)), std::future_status::ready)
          << "the statement still waits on the silent server";
      const Answer answer = pending.get();
      EXPECT_EQ(answer.kind, Answer::Error) << shown(answer);
      EXPECT_TRUE(server.wait_until(server.stalled_ended_counter(), 1, std::chrono::seconds(20)))
          << "the stalled connection's socket is closed";
      if (c.asks_to_cancel) {
        EXPECT_GE(server.cancel_requests(), 1) << "the server was asked first";
      }
      if (how == "close") {
        EXPECT_EQ(shown(invoke("sql_execute", sql_arg("SELECT 1"), window)), "err \"Database not connected\"");
      } else {
        EXPECT_EQ(shown(invoke("sql_execute", sql_arg("SELECT 1"), window)), "ok null")
            << "the window's new connection is untouched";
        EXPECT_EQ(shown(invoke("close", "{}", window)), "ok null");
      }
    }
  }
}
