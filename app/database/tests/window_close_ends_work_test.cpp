// Work of a window ends with the window, whatever its server does: a batch
// insert (which then sends nothing more), an HTTP engine's query, and a
// connect that is still opening; and a `test`, which has no window to
// close, answers within its bound. Driven through the command table as the
// shell drives it ("close" is what closing the window runs), against
// hostile loopback servers: an HTTP stand-in for ClickHouse, PostgreSQL and
// MySQL stand-ins, and a listener whose full backlog leaves a TCP connect
// unanswered.
#include "support/command_harness.hpp"
#include "support/http_stand_in.hpp"
#include "support/stalling_server.hpp"

#include <app_batch_insert/commands.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

using namespace velmorine;
using namespace velmorine::app_database_test;
using namespace std::chrono_literals;

// A namespace of its own: the tests of this folder are compiled together.
namespace window_close_test {

constexpr const char* cancelled = "err \"Database connection has been cancelled\"";

std::string clickhouse_at(std::uint16_t port) {
  return R"({"config":{"type":"ClickHouse","options":{"protocol":"http","host":"127.0.0.1","port":)" +
         std::to_string(port) +
         R"(,"user":"default","password":"","database":"d","readonly":false,"proxy":null}}})";
}

std::string pg_stand_in_at(std::uint16_t port) {
  return R"({"config":{"type":"PostgreSQL","options":{"host":"127.0.0.1","port":)" + std::to_string(port) +
         R"(,"user":"u","password":"","database":"d","tls":{"mode":"Disabled","config":{}}}}})";
}

std::string mariadb_stand_in_at(std::uint16_t port) {
  return R"({"config":{"type":"MariaDB","options":{"host":"127.0.0.1","port":)" + std::to_string(port) +
         R"(,"user":"u","password":null,"database":null,"readonly":false,"initial":null,)"
         R"("tls":{"mode":"Disabled","config":{"cert":null,"key":null,"ca":null}},"proxy":null}}})";
}

// 100 rows a statement: `statements` INSERTs.
std::string batch_of(int statements) {
  return R"({"options":{"entry":"t","columns":[{"name":"a","values":[{"type":"RandomInteger","options":{"min":1,"max":9}}]}],"count":)" +
         std::to_string(statements * 100) + "}}";
}

// A listener that accepts nothing and whose backlog is full: the kernel
// drops the SYNs of a further connect, which stays opening.
class FullBacklog {
 public:
  FullBacklog() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    for (int i = 0; i < 8 && !still_opening(addr); ++i) {
    }
  }
  ~FullBacklog() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }
  bool holds() const { return holds_; }

 private:
  // One more connect; whether it is still opening a moment later.
  bool still_opening(const sockaddr_in& addr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    fillers_.push_back(fd);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    pollfd p{fd, POLLOUT, 0};
    holds_ = ::poll(&p, 1, 300) == 0;
    return holds_;
  }
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> fillers_;
  bool holds_ = false;
};

}  // namespace window_close_test

using namespace window_close_test;

struct WindowCloseEndsWork : CommandHarness {
  WindowCloseEndsWork() {
    state->context.blocking_pool = &rt.blocking_pool();
    state->test_limit = 1500ms;
    std::vector<ipc::CommandEntry> table;
    app_database::add_database_commands(table, state);
    app_batch_insert::add_sql_batch_insert_command(table, state->store);
    handler = std::make_unique<ipc::InvokeHandler>(std::make_shared<const ipc::CommandTable>(std::move(table)),
                                                   rt.executor());
  }
};

TEST_F(WindowCloseEndsWork, BatchOnASilentServerEndsWithItsWindow) {
  HttpStandIn server([](int) { return HttpStandIn::Answer{.silent = true}; });
  ASSERT_EQ(shown(invoke("connect", clickhouse_at(server.port()))), "ok null");
  auto pending = start("sql_batch_insert", batch_of(1000));
  ASSERT_TRUE(server.wait_until([&] { return server.arrivals().size() >= 100; }, 20s))
      << "the batch keeps 100 statements in flight";
  ASSERT_EQ(pending.wait_for(0s), std::future_status::timeout);

  const auto closed_at = std::chrono::steady_clock::now();
  EXPECT_EQ(shown(invoke("close", "{}")), "ok null");
  ASSERT_EQ(pending.wait_for(15s), std::future_status::ready) << "the batch still waits on the silent server";
  EXPECT_EQ(shown(pending.get()), cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - closed_at, 10s);
  EXPECT_TRUE(server.wait_until([&] { return server.open_connections() == 0; }, 10s))
      << server.open_connections() << " connections still open";
  EXPECT_EQ(server.arrivals().size(), 100u) << "no statement starts once the window is closed";
}

TEST_F(WindowCloseEndsWork, BatchSendsNothingAfterItsFailure) {
  struct Case {
    int failing;                    // the statement that fails at once
    std::chrono::milliseconds pace;  // how long each of the others takes
  };
  // Among the first in flight, and well into the run with statements coming
  // and going all the time.
  const Case cases[] = {{3, 200ms}, {400, 5ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE("failing " + std::to_string(c.failing));
    HttpStandIn server([c](int n) {
      if (n == c.failing)
        return HttpStandIn::Answer{.status = 500, .body = "Code: 62. DB::Exception: Syntax error: failed at 1"};
      return HttpStandIn::Answer{.delay = c.pace};
    });
    ASSERT_EQ(shown(invoke("connect", clickhouse_at(server.port()))), "ok null");
    const Answer answer = invoke("sql_batch_insert", batch_of(2000));
    const auto answered_at = HttpStandIn::Clock::now();
    EXPECT_EQ(answer.kind, Answer::Error) << shown(answer);
    EXPECT_NE(answer.text.find("Syntax error"), std::string::npos) << answer.text;
    std::this_thread::sleep_for(1s);
    const auto arrivals = server.arrivals();
    EXPECT_GT(arrivals.size(), static_cast<std::size_t>(c.failing));
    EXPECT_LT(arrivals.size(), 2000u);
    // A loaded machine may read a statement only after the answer; one the
    // client had closed the connection of by then went out before.
    std::size_t late = 0;
    for (const auto& a : arrivals) late += a.read_at > answered_at && !a.sender_gone ? 1 : 0;
    EXPECT_EQ(late, 0u) << late << " statements were sent after the batch answered";
    // The connections of the statements that succeeded stay for the window's
    // next request; they go with the window.
    EXPECT_EQ(shown(invoke("close", "{}")), "ok null");
    EXPECT_TRUE(server.wait_until([&] { return server.open_connections() == 0; }, 10s))
        << server.open_connections() << " connections still open";
  }
}

TEST_F(WindowCloseEndsWork, HttpQueryEndsWithItsWindow) {
  HttpStandIn server([](int) { return HttpStandIn::Answer{.silent = true}; });
  ASSERT_EQ(shown(invoke("connect", clickhouse_at(server.port()))), "ok null");
  auto pending = start("sql_query", sql_arg("SELECT 1"));
  ASSERT_TRUE(server.wait_until([&] { return server.arrivals().size() >= 1; }, 20s));
  EXPECT_EQ(shown(invoke("close", "{}")), "ok null");
  ASSERT_EQ(pending.wait_for(15s), std::future_status::ready) << "the query still waits on the silent server";
  EXPECT_EQ(pending.get().kind, Answer::Error);
  EXPECT_TRUE(server.wait_until([&] { return server.open_connections() == 0; }, 10s));
}

TEST_F(WindowCloseEndsWork, ConnectStillOpeningEndsWithItsWindow) {
  struct Case {
    const char* engine;
    std::string (*config)(std::uint16_t port);
  };
  const Case engines[] = {{"PostgreSQL", &pg_stand_in_at}, {"MariaDB", &mariadb_stand_in_at}};
  for (const Case& c : engines) {
    for (const std::string where : {"TCP connect", "start-up"}) {
      SCOPED_TRACE(std::string(c.engine) + ", " + where);
      FullBacklog backlog;
      StallingServer silent(&silent_script);
      if (where == "TCP connect" && !backlog.holds()) {
        ADD_FAILURE() << "this system answers every SYN; the TCP case cannot be made here";
        continue;
      }
      const std::uint16_t port = where == "TCP connect" ? backlog.port() : silent.port();
      const std::string window = std::string("opening-") + c.engine;
      auto pending = start("connect", c.config(port), window);
      std::this_thread::sleep_for(500ms);
      ASSERT_EQ(pending.wait_for(0s), std::future_status::timeout) << "the connect is still opening";
      EXPECT_EQ(shown(invoke("close", "{}", window)), "ok null");
      ASSERT_EQ(pending.wait_for(5s), std::future_status::ready) << "the connect waits for its own time limit";
      EXPECT_EQ(shown(pending.get()), cancelled);
      if (where == "start-up") {
        EXPECT_TRUE(silent.wait_until(silent.stalled_ended_counter(), 1, 5s)) << "its socket is closed";
      }
    }
  }
}

TEST_F(WindowCloseEndsWork, TestOfASilentServerAnswersWithinItsBound) {
  struct Case {
    const char* engine;
    std::string (*config)(std::uint16_t port);
    StallingServer::Script script;
  };
  const Case cases[] = {
      {"PostgreSQL", &pg_stand_in_at, [](StallingServer& s, int fd) { postgres_session(s, fd, "version()"); }},
      {"MariaDB", &mariadb_stand_in_at, [](StallingServer& s, int fd) { mysql_session(s, fd, "VERSION()"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    StallingServer server(c.script);
    auto pending = start("test", c.config(server.port()));
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready) << "the test still waits on the silent server";
    EXPECT_EQ(shown(pending.get()), "err \"IO error: the connection test did not complete within 1500 ms\"");
    EXPECT_GE(server.stalled(), 1) << "the server went silent in the middle of the version's row";
    EXPECT_TRUE(server.wait_until(server.stalled_ended_counter(), 1, 5s)) << "the test's socket is closed";
  }
  HttpStandIn http([](int) { return HttpStandIn::Answer{.silent = true}; });
  auto pending = start("test", clickhouse_at(http.port()));
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(shown(pending.get()), "err \"IO error: the connection test did not complete within 1500 ms\"");
  EXPECT_TRUE(http.wait_until([&] { return http.open_connections() == 0; }, 5s));
}
