// A MariaDB statement still running when its window lets the connection go
// (closed, or connected anew) is stopped on the server: the waiting command
// answers long before the statement would end, and the server no longer runs
// it. Against the real MariaDB peer, through the command table.
#include "support/command_harness.hpp"

#include <json/write.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

using namespace velmorine;
using namespace velmorine::app_database_test;
using cell::CellValue;

struct MariaDbRelease : CommandHarness {
  // The client library blocks: the running statement holds one thread, the
  // request that stops it needs another, as in the application's pool.
  runtime::Runtime library{1, 4};
  MariaDbRelease() { state->context.blocking_pool = &library.blocking_pool(); }

  static std::string config() {
    auto q = [](const char* name) {
      std::string out;
      json::append_string(out, test_support::env(name).value_or(""));
      return out;
    };
    return R"({"config":{"type":"MariaDB","options":{"host":)" + q("VELMORINE_MARIADB_HOST") + R"(,"port":)" +
           test_support::env("VELMORINE_MARIADB_PORT").value_or("0") + R"(,"user":)" + q("VELMORINE_MARIADB_USER") +
           R"(,"password":)" + q("VELMORINE_MARIADB_PASSWORD") + R"(,"database":)" + q("VELMORINE_MARIADB_DATABASE") +
           R"(,"readonly":false,"initial":null,"tls":{"mode":"Disabled","config":{"cert":null,"key":null,"ca":null}},)"
           R"("proxy":null}}})";
  }
};

TEST_F(MariaDbRelease, RunningStatementIsStoppedWhenTheWindowLetsGo) {
  VELMORINE_PEER("VELMORINE_MARIADB_PORT");
  ASSERT_EQ(shown(invoke("connect", config(), "watch")), "ok null");
  const std::string marker = "SELECT SLEEP(120) AS kill_marker";
  auto running = [&] {
    auto a = invoke("sql_select",
                    sql_arg("SELECT CAST(COUNT(*) AS CHAR) FROM information_schema.PROCESSLIST WHERE INFO = '" +
                            marker + "'"),
                    "watch");
    if (a.kind != Answer::Bytes) return std::string("err ") + a.text;
    if (a.data == packed_rows({{CellValue("0")}})) return std::string("0");
    if (a.data == packed_rows({{CellValue("1")}})) return std::string("1");
    return std::string("?");
  };
  for (const std::string how : {"close", "connect"}) {
    SCOPED_TRACE(how);
    ASSERT_EQ(call("connect", config()), "ok null");
    auto pending = start("sql_execute", sql_arg(marker));
    for (int i = 0; i < 200 && running() != "1"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(running(), "1");
    if (how == "close") {
      ASSERT_EQ(call("close", "{}"), "ok null");
    } else {
      ASSERT_EQ(call("connect", config()), "ok null");
    }
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The server's own interruption, not the end of the connection.
    const std::string answer = shown(pending.get());
    EXPECT_NE(answer.find("ERROR 1317 (70100)"), std::string::npos) << answer;
    for (int i = 0; i < 200 && running() != "0"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(running(), "0") << "the server still runs the statement";
  }
  EXPECT_EQ(call("close", "{}"), "ok null");
  EXPECT_EQ(shown(invoke("close", "{}", "watch")), "ok null");
}
