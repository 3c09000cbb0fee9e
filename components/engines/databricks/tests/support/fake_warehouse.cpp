#include "support/fake_warehouse.hpp"

#include "support/run.hpp"

#include <gtest/gtest.h>
#include <http/client.hpp>
#include <json/text_reader.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velmorine::engines::databricks::testing {

namespace cc = connection_config;

FakeWarehouse::FakeWarehouse() {
  const std::string script = std::string(VELMORINE_SOURCE_DIR) + "/components/engines/databricks/tests/fake/warehouse.js";
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Its standard input stays open while this process lives: the fake ends
  // when it closes, also when a test crashes.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  const char* argv[] = {"node", script.c_str(), nullptr};
  if (posix_spawnp(&pid_, "node", &actions, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(in[0]);
  stdin_ = in[1];
  // "listening PORT\n"
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  if (line.rfind("listening ", 0) != 0) {
    std::fprintf(stderr, "the fake warehouse did not start: '%s'\n", line.c_str());
    std::abort();
  }
  port_ = static_cast<std::uint16_t>(std::stoi(line.substr(10)));
}

FakeWarehouse::~FakeWarehouse() {
  if (stdin_ >= 0) close(stdin_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

namespace {

// The session's CloseSession and CloseOperation calls run detached and can
// still be in flight when the last test ends. Both are stopped before static
// destruction: first the runtime, so nothing starts a new transfer, then every
// transfer thread, joined here. Left running, a transfer finishing during the
// statics' teardown would post its completion into a destroyed pool.
struct StopTransfersAtExit : ::testing::Environment {
  void TearDown() override {
    rt().shutdown();
    http::stop_all_transfers();
  }
};
[[maybe_unused]] const ::testing::Environment* const stop_transfers_at_exit =
    ::testing::AddGlobalTestEnvironment(new StopTransfersAtExit);

awaitable<std::string> get_log(std::uint16_t port) {
  http::Client client;
  http::Request request{.method = "GET", .url = "http://127.0.0.1:" + std::to_string(port) + "/__log"};
  auto reply = co_await client.send(std::move(request));
  co_return reply ? reply->body : std::string("[]");
}

}  // namespace

std::vector<json::Value> FakeWarehouse::take_log() {
  auto text = run(get_log(port_));
  auto parsed = json::parse(text, json::ObjectOrder::Text);
  if (!parsed || !parsed->is_array()) return {};
  return std::move(parsed->as_array());
}

std::vector<json::Value> FakeWarehouse::take_until(const std::string& method, std::size_t count) {
  std::vector<json::Value> all;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    for (auto& v : take_log()) all.push_back(std::move(v));
    std::size_t seen = 0;
    for (const auto& m : methods(all)) seen += m == method;
    if (seen >= count || std::chrono::steady_clock::now() > until) return all;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> methods(const std::vector<json::Value>& log) {
  std::vector<std::string> out;
  for (const auto& call : log) out.push_back(text_of(call, "method"));
  return out;
}

std::string text_of(const json::Value& call, std::string_view key) {
  const json::Value* v = call.find(key);
  return v && v->is_string() ? v->as_string() : std::string();
}

cc::DatabricksConfig fake_options(std::uint16_t port) {
  cc::DatabricksConfig o;
  o.protocol = cc::HttpProtocol::Http;
  o.host = "127.0.0.1";
  o.port = port;
  o.http_path = "/sql/1.0/warehouses/w1";
  o.auth = cc::DatabricksTokenAuth{"dapi-test"};
  return o;
}

cc::ConnectionConfig fake_config(std::uint16_t port) {
  return cc::ConnectionConfig::of<cc::ConnectionKind::Databricks>(fake_options(port));
}

}  // namespace velmorine::engines::databricks::testing
