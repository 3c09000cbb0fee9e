// kv_get of a hash of a million fields: the Redis backend's read (probe and
// HGETALL over RESP3) and the reply's JSON text, in this process, against
// `redis-cli HGETALL key > /dev/null` (start-up, connect, the read, its
// output), same server and key, interleaved runs. Prints the median times
// and the median ratio (goal <= 1.0).
//
//   velmorine_bench_redis_get [runs] [fields]
#include <kvdb/redis.hpp>
#include <kvdb/values_json.hpp>
#include <resp/client.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <bench_report/report.hpp>

using namespace velmorine;
using Clock = std::chrono::steady_clock;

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

awaitable<Result<std::size_t, kvdb::KvError>> kv_get(std::shared_ptr<kvdb::KvBackend> backend, std::string key) {
  auto got = co_await backend->get("3", kvdb::Key::string(key));
  if (!got) co_return fail(std::move(got.error()));
  std::string out;
  out.reserve(128);
  json::write_as(out, *got);
  co_return out.size();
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
  runtime::Runtime rt(2, 2);
  connection_config::RedisConfig config;
  config.host = env("VELMORINE_REDIS_HOST", "127.0.0.1");
  config.port = static_cast<std::uint16_t>(std::stoi(port));
  config.username = env("VELMORINE_REDIS_USER", "velmorine");
  config.password = env("VELMORINE_REDIS_PASSWORD", "velmorine-test");
  const std::string key = "bench:hash";

  resp::ClientOptions o;
  o.host = *config.host;
  o.port = *config.port;
  o.username = config.username;
  o.password = config.password;
  auto filled = runtime::block_on(rt.executor(), fill(o, key, fields));
  if (!filled || !*filled) {
    std::fprintf(stderr, "filling the hash failed: %s\n", filled ? filled->error().text.c_str() : "task failed");
    return 1;
  }
  auto backend = runtime::block_on(rt.executor(), kvdb::redis_connect(config));
  if (!backend || !*backend) {
    std::fprintf(stderr, "connect failed: %s\n", backend ? backend->error().message().c_str() : "task failed");
    return 1;
  }
  const std::string cli = env("VELMORINE_REDIS_CLI", "redis-cli") + " -h " + *config.host + " -p " + port +
                          " --user " + *config.username + " --pass " + *config.password +
                          " --no-auth-warning -n 3 HGETALL " + key + " > /dev/null";
  std::vector<double> ours, theirs, ratios;
  std::size_t reply = 0;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    auto r = runtime::block_on(rt.executor(), kv_get(**backend, key));
    double a = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!r || !*r) {
      std::fprintf(stderr, "kv_get failed: %s\n", r ? r->error().message().c_str() : "task failed");
      return 1;
    }
    reply = **r;
    t0 = Clock::now();
    int status = std::system(cli.c_str());
    double b = std::chrono::duration<double>(Clock::now() - t0).count();
    if (status != 0) {
      std::fprintf(stderr, "redis-cli failed (%d)\n", status);
      return 1;
    }
    ours.push_back(a);
    theirs.push_back(b);
    ratios.push_back(a / b);
  }
  std::printf("hash of %ld fields, reply %zu bytes, %d runs\n", fields, reply, runs);
  std::printf("kv_get (read + JSON)      median %.3f s\n", median(ours));
  std::printf("redis-cli HGETALL >/dev/null median %.3f s\n", median(theirs));
  std::printf("ratio (median of runs) %.2fx (goal <= 1.0)\n", median(ratios));
  velmorine::bench::report("kv_get_vs_redis_cli", median(ratios), velmorine::bench::Goal::AtMost, 1.0);
  return 0;
}
