// kv_get of a hash of a million fields, both sides as whole processes with
// their output going to /dev/null: velmorine-ipc (start-up, connect with
// HELLO/AUTH, the kv_get command: probe and HGETALL over RESP3, the reply's
// JSON text written out) against `redis-cli HGETALL key` (start-up, connect,
// AUTH, the read, its fields written out), same server, key and transport (no
// TLS), interleaved runs whose order alternates. Prints the median times and
// the median ratio (goal <= 0.8).
//
//   velmorine_bench_redis_get [runs] [fields] [path to velmorine-ipc]
#include <resp/client.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <bench_report/child_run.hpp>
#include <bench_report/report.hpp>

using namespace velmorine;
using Clock = std::chrono::steady_clock;
using bench::json_string;
using bench::run_child;
using bench::ChildRun;

namespace {

std::string env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

awaitable<Result<void, resp::RespError>> fill(resp::ClientOptions o, std::string key, long fields) {
  o.select = "3";
  o.idle_timeout = std::chrono::seconds(30);
  auto client = co_await resp::Client::open(o);
  if (!client) co_return fail(std::move(client.error()));
  std::vector<resp::Command> del;
  del.push_back(std::move(resp::Command("DEL").arg(key)));
  auto d = co_await (*client)->request(std::move(del));
  if (!d) co_return fail(std::move(d.error()));
  for (long start = 0; start < fields; start += 10000) {
    resp::Command c("HSET");
    c.arg(key);
    for (long i = start; i < std::min(fields, start + 10000); ++i)
      c.arg("field:" + std::to_string(i)).arg("value-" + std::to_string(i * 7919));
    std::vector<resp::Command> p;
    p.push_back(std::move(c));
    auto r = co_await (*client)->request(std::move(p));
    if (!r) co_return fail(std::move(r.error()));
  }
  co_return Result<void, resp::RespError>{};
}

bool succeeded(const ChildRun& run, const char* what) {
  if (run.succeeded()) return true;
  std::fprintf(stderr, "%s failed (status %d)\n", what, run.status);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const long fields = argc > 2 ? std::atol(argv[2]) : 1000000;
  const std::string port = env("VELMORINE_REDIS_PORT", "");
  if (port.empty()) {
    std::fprintf(stderr, "VELMORINE_REDIS_PORT is not set (start tests/peers/redis.sh)\n");
    return 2;
  }
  const std::string ipc = argc > 3 ? argv[3] : VELMORINE_IPC_PATH;
  const std::string host = env("VELMORINE_REDIS_HOST", "127.0.0.1");
  const std::string user = env("VELMORINE_REDIS_USER", "velmorine");
  const std::string password = env("VELMORINE_REDIS_PASSWORD", "velmorine-test");
  const std::string key = "bench:hash";
  {
    runtime::Runtime rt(2, 2);
    resp::ClientOptions o;
    o.host = host;
    o.port = static_cast<std::uint16_t>(std::stoi(port));
    o.username = user;
    o.password = password;
    auto filled = runtime::block_on(rt.executor(), fill(o, key, fields));
    if (!filled || !*filled) {
      std::fprintf(stderr, "filling the hash failed: %s\n", filled ? filled->error().text.c_str() : "task failed");
      return 1;
    }
  }

  char dir_template[] = "/tmp/velmorine-bench-redis-XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const std::filesystem::path dir = dir_template;
  const std::string commands = (dir / "kv_get.jsonl").string();
  std::ofstream(commands)
      << R"({"window":"bench","cmd":"connect","args":{"config":{"type":"Redis","options":{"host":)" << json_string(host)
      << R"(,"port":)" << port << R"(,"username":)" << json_string(user) << R"(,"password":)" << json_string(password)
      << R"(,"readonly":false,"tls":{"enabled":false,"insecure":false,"config":{"cert":null,"key":null,"ca":null}},"proxy":null}}}})"
      << "\n"
      << R"({"window":"bench","cmd":"kv_get","args":{"namespace":"3","key":{"type":"string","value":)" << json_string(key)
      << "}}}\n";
  const std::vector<std::string> ipc_argv = {ipc, "--data-dir", (dir / "data").string()};
  // The password goes through the environment (REDISCLI_AUTH), never the
  // command line; --user names the ACL user it belongs to.
  setenv("REDISCLI_AUTH", password.c_str(), 1);
  const std::vector<std::string> cli_argv = {env("VELMORINE_REDIS_CLI", "redis-cli"), "-h", host, "-p", port,
                                             "--user", user, "-n", "3", "HGETALL", key};

  // Both answer in full before anything is timed.
  ChildRun ours_check = run_child(ipc_argv, commands, true);
  ChildRun cli_check = run_child(cli_argv, "", true);
  if (!succeeded(ours_check, "velmorine-ipc") || !succeeded(cli_check, "redis-cli")) return 1;
  if (ours_check.head.rfind("{\"ok\":null}\n{\"ok\":", 0) != 0) {
    std::fprintf(stderr, "velmorine-ipc answered: %s\n", ours_check.head.c_str());
    return 1;
  }
  if (cli_check.bytes < static_cast<std::size_t>(fields) * 2 * 8) {
    std::fprintf(stderr, "redis-cli wrote only %zu bytes\n", cli_check.bytes);
    return 1;
  }

  std::vector<double> ours, theirs, ratios;
  for (int i = 0; i < runs; ++i) {
    // Alternate which goes first, so neither always meets a warm server.
    ChildRun a, b;
    if (i % 2 == 0) {
      a = run_child(ipc_argv, commands, false);
      b = run_child(cli_argv, "", false);
    } else {
      b = run_child(cli_argv, "", false);
      a = run_child(ipc_argv, commands, false);
    }
    if (!succeeded(a, "velmorine-ipc") || !succeeded(b, "redis-cli")) return 1;
    ours.push_back(a.seconds);
    theirs.push_back(b.seconds);
    ratios.push_back(a.seconds / b.seconds);
  }
  std::filesystem::remove_all(dir);
  std::printf("hash of %ld fields; velmorine-ipc wrote %zu bytes, redis-cli %zu bytes; %d runs\n", fields,
              ours_check.bytes, cli_check.bytes, runs);
  std::printf("velmorine-ipc connect + kv_get >/dev/null  median %.3f s\n", median(ours));
  std::printf("redis-cli HGETALL >/dev/null               median %.3f s\n", median(theirs));
  std::printf("ratio (median of runs) %.2fx (goal <= 0.8)\n", median(ratios));
  velmorine::bench::report("kv_get_vs_redis_cli", median(ratios), velmorine::bench::Goal::AtMost, 0.8);
  return 0;
}
