// A window closed while its connection is still being made keeps nothing:
// the connect answers "Database connection has been cancelled" (or, when
// the close came after it, the close removes what it made), a command on the
// window finds no connection, and the server sees every connection of the
// race end. Driven through the command table as the shell drives it, against
// the real PostgreSQL, MariaDB and Redis peers.
#include "support/command_harness.hpp"

#include <json/write.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace velmorine;
using namespace velmorine::app_database_test;

namespace {

constexpr const char* cancelled = "err \"Database connection has been cancelled\"";
constexpr const char* not_connected = "err \"Database not connected\"";

std::string peer(const char* name) { return test_support::env(name).value_or(""); }

std::string quoted(const std::string& text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

std::string postgres_config(const std::string& password) {
  return R"({"config":{"type":"PostgreSQL","options":{"host":)" + quoted(peer("VELMORINE_PG_HOST")) +
         R"(,"port":)" + peer("VELMORINE_PG_PORT") + R"(,"user":"velmorine","password":)" + quoted(password) +
         R"(,"database":)" + quoted(peer("VELMORINE_PG_DATABASE")) + R"(,"tls":{"mode":"Disabled","config":{}}}}})";
}

std::string mariadb_config(const std::string& password) {
  return R"({"config":{"type":"MariaDB","options":{"host":)" + quoted(peer("VELMORINE_MARIADB_HOST")) +
         R"(,"port":)" + peer("VELMORINE_MARIADB_PORT") + R"(,"user":)" + quoted(peer("VELMORINE_MARIADB_USER")) +
         R"(,"password":)" + quoted(password) + R"(,"database":)" + quoted(peer("VELMORINE_MARIADB_DATABASE")) +
         R"(,"readonly":false,"initial":null,"tls":{"mode":"Disabled","config":{"cert":null,"key":null,"ca":null}},)"
         R"("proxy":null}}})";
}

std::string redis_config(const std::string& password) {
  return R"({"config":{"type":"Redis","options":{"host":)" + quoted(peer("VELMORINE_REDIS_HOST")) + R"(,"port":)" +
         peer("VELMORINE_REDIS_PORT") + R"(,"username":)" + quoted(peer("VELMORINE_REDIS_USER")) +
         R"(,"password":)" + quoted(password) +
         R"(,"readonly":false,"tls":{"enabled":false,"insecure":false,"config":{"cert":null,"key":null,"ca":null}},)"
         R"("proxy":null}}})";
}

// A password that a command prints after a second, as a slow secret store would.
std::string slow_secret(const std::string& password) { return "exec:sleep 1; echo " + password; }

struct Engine {
  const char* name;
  const char* port_variable;
  std::string (*config)(const std::string& password);
  const char* password_variable;
  // A command on the window that needs its connection, and the monitor's
  // count of the server's client connections (compared as replies).
  std::string use_command;
  std::string use_payload;
  std::string count_command;
  std::string count_payload;
};

const std::vector<Engine>& peers_under_test() {
  static const std::vector<Engine> all = {
      {"PostgreSQL", "VELMORINE_PG_PORT", &postgres_config, "VELMORINE_PG_PASSWORD", "sql_select", sql_arg("SELECT 1"),
       "sql_select",
       sql_arg("SELECT count(*)::int4 FROM pg_stat_activity WHERE backend_type = 'client backend' "
               "AND pid <> pg_backend_pid()")},
      {"MariaDB", "VELMORINE_MARIADB_PORT", &mariadb_config, "VELMORINE_MARIADB_PASSWORD", "sql_select",
       sql_arg("SELECT 1"), "sql_select",
       sql_arg("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() "
               "AND COMMAND <> 'Daemon'")},
      {"Redis", "VELMORINE_REDIS_PORT", &redis_config, "VELMORINE_REDIS_PASSWORD", "kv_namespaces", "{}",
       "kv_run_command", R"({"namespace":"0","command":"CLIENT LIST","readonly":false})"},
  };
  return all;
}

// Whether the engine's peer runs; a run that promised peers fails without it.
bool peer_runs(const Engine& e) {
  if (test_support::env(e.port_variable)) return true;
  if (test_support::peers_required()) ADD_FAILURE() << e.port_variable << " is not set";
  return false;
}

}  // namespace

struct CloseWhileConnecting : CommandHarness {
  // The secret commands wait a second each; they run side by side.
  runtime::Runtime secrets{1, 16};

  CloseWhileConnecting() {
    state->resolve = app_database::secret_resolver(secret_resolve::ResolveContext{&secrets.blocking_pool()});
    state->context.blocking_pool = &rt.blocking_pool();
  }

  // The server's count of client connections besides the monitor's own, as
  // the monitor window reads it.
  std::string count(const Engine& e) {
    auto a = invoke(e.count_command, e.count_payload, "monitor");
    if (a.kind == Answer::Bytes) return std::string(a.data.begin(), a.data.end());
    if (e.count_command != "kv_run_command") return shown(a);
    // CLIENT LIST: one line per client ("id=..."), the monitor's included.
    std::size_t n = 0;
    for (std::size_t at = a.text.find("id="); at != std::string::npos; at = a.text.find("id=", at + 3)) ++n;
    return std::to_string(n) + " clients";
  }
  // The count back at `baseline`: a server notices a closed connection a
  // little after the client closed it.
  std::string count_settles_at(const Engine& e, const std::string& baseline) {
    std::string now = count(e);
    for (int i = 0; i < 200 && now != baseline; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      now = count(e);
    }
    return now;
  }
};

// The secret takes a second to resolve; every window is closed meanwhile.
TEST_F(CloseWhileConnecting, ASlowSecretNeverOutlivesTheWindow) {
  for (const Engine& e : peers_under_test()) {
    SCOPED_TRACE(e.name);
    if (!peer_runs(e)) continue;
    const std::string password = peer(e.password_variable);
    ASSERT_EQ(shown(invoke("connect", e.config(password), "monitor")), "ok null");
    const std::string baseline = count(e);
    constexpr int windows = 40;
    std::vector<std::future<Answer>> connects;
    for (int i = 0; i < windows; ++i)
      connects.push_back(start("connect", e.config(slow_secret(password)), "slow" + std::to_string(i)));
    for (int i = 0; i < windows; ++i) EXPECT_EQ(shown(invoke("close", "{}", "slow" + std::to_string(i))), "ok null");
    for (int i = 0; i < windows; ++i) {
      EXPECT_EQ(shown(connects[i].get()), cancelled) << i;
      EXPECT_EQ(shown(invoke(e.use_command, e.use_payload, "slow" + std::to_string(i))), not_connected) << i;
    }
    EXPECT_EQ(count_settles_at(e, baseline), baseline);
    // The label serves a new window once the old one is gone.
    ASSERT_EQ(shown(invoke("connect", e.config(slow_secret(password)), "slow0")), "ok null");
    EXPECT_NE(shown(invoke(e.use_command, e.use_payload, "slow0")), not_connected);
    EXPECT_EQ(shown(invoke("close", "{}", "slow0")), "ok null");
    EXPECT_EQ(shown(invoke("close", "{}", "monitor")), "ok null");
  }
}

// Plain configurations: the close is handed over at every point of the
// connect, from before its task starts to after it finished.
TEST_F(CloseWhileConnecting, APlainConnectRacingItsCloseLeavesNothing) {
  for (const Engine& e : peers_under_test()) {
    SCOPED_TRACE(e.name);
    if (!peer_runs(e)) continue;
    const std::string password = peer(e.password_variable);
    ASSERT_EQ(shown(invoke("connect", e.config(password), "monitor")), "ok null");
    const std::string baseline = count(e);
    int cancelled_count = 0, connected_count = 0;
    for (int i = 0; i < 100; ++i) {
      const std::string label = "race" + std::to_string(i);
      auto connecting = start("connect", e.config(password), label);
      // Nothing, or 50 to 450 us, then 0.5 to 4.5 ms: a plain connect to a
      // loopback peer takes from a fraction of a millisecond to a few.
      const int step = i < 50 ? 50 : 500;
      if (i % 10) std::this_thread::sleep_for(std::chrono::microseconds(step * (i % 10)));
      EXPECT_EQ(shown(invoke("close", "{}", label)), "ok null");
      const std::string answer = shown(connecting.get());
      if (answer == cancelled) {
        ++cancelled_count;
      } else {
        EXPECT_EQ(answer, "ok null") << i;
        ++connected_count;
      }
      EXPECT_EQ(shown(invoke(e.use_command, e.use_payload, label)), not_connected) << i;
    }
    EXPECT_GE(cancelled_count, 10) << "the close handed over first always wins";
    std::printf("%s: %d of 100 connects cancelled, %d closed after connecting\n", e.name, cancelled_count,
                connected_count);
    EXPECT_EQ(count_settles_at(e, baseline), baseline);
    EXPECT_EQ(shown(invoke("close", "{}", "monitor")), "ok null");
  }
}
