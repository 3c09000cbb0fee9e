// Our MySQL client against the mariadb command-line client on the same server
// and query: ours fetches every row and converts every cell into a CellValue
// (the work of sql_query before the reply is written); the command-line
// client fetches every row and writes it as tab-separated text to /dev/null.
// Rounds alternate between the two; prints the medians and the median ratio
// ours / mariadb (goal: <= 1.0).
//
//   velmorine_bench_mysql [rounds]      (default 5)
#include <mysql/connection.hpp>
#include <runtime/runtime.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <bench_report/report.hpp>

extern char** environ;

using namespace velmorine;
using Clock = std::chrono::steady_clock;

namespace {

const char* kQuery = "SELECT seq, CONCAT('row ', seq), seq * 1.5, NOW(), MD5(seq) FROM seq_1_to_1000000";

std::string env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

template <class T>
T run(runtime::Runtime& rt, awaitable<T> body) {
  std::optional<T> out;
  std::promise<void> done;
  auto store = [](awaitable<T> b, std::optional<T>* o) -> awaitable<void> { o->emplace(co_await std::move(b)); };
  asio::co_spawn(rt.executor(), store(std::move(body), &out), [&done](std::exception_ptr) { done.set_value(); });
  done.get_future().wait();
  if (!out) std::abort();
  return std::move(*out);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The command-line client in batch mode, output to /dev/null; the password
// goes through its environment, never its arguments. `quick` reads row by
// row instead of buffering the whole result first.
double cli_round(bool quick) {
  std::vector<std::string> args = {"mariadb", "--no-defaults", "--batch", "--skip-column-names",
                                   "-h", env("VELMORINE_MARIADB_HOST", "127.0.0.1"),
                                   "-P", env("VELMORINE_MARIADB_PORT", "3306"),
                                   "-u", env("VELMORINE_MARIADB_USER", "velmorine"),
                                   "-D", env("VELMORINE_MARIADB_DATABASE", "velmorine"),
                                   "-e", kQuery};
  if (quick) args.insert(args.begin() + 2, "--quick");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::setenv("MYSQL_PWD", env("VELMORINE_MARIADB_PASSWORD", "velmorine-test").c_str(), 1);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  auto start = Clock::now();
  if (posix_spawnp(&pid, "mariadb", &fa, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start mariadb\n");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double t = seconds_since(start);
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "mariadb failed\n");
    std::exit(1);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  runtime::Runtime rt(2, 2);
  mysql::MySqlOptions o;
  o.host = env("VELMORINE_MARIADB_HOST", "127.0.0.1");
  o.port = static_cast<std::uint16_t>(std::stoi(env("VELMORINE_MARIADB_PORT", "3306")));
  o.user = env("VELMORINE_MARIADB_USER", "velmorine");
  o.password = env("VELMORINE_MARIADB_PASSWORD", "velmorine-test");
  o.database = env("VELMORINE_MARIADB_DATABASE", "velmorine");
  o.blocking_pool = &rt.blocking_pool();
  auto conn = run(rt, mysql::mysql_connect(o, false));
  if (!conn) {
    std::fprintf(stderr, "connect: %s\n", conn.error().text.c_str());
    return 1;
  }
  std::vector<double> ours, cli, cli_quick, ratio, ratio_quick;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    auto out = run(rt, mysql::mysql_query(*conn, kQuery));
    const double t = seconds_since(start);
    if (!out || out->rows.size() != 1000000 || out->rows[0].size() != 5) {
      std::fprintf(stderr, "query failed: %s\n", out ? "wrong row count" : out.error().text.c_str());
      return 1;
    }
    out->rows.clear();
    const double c = cli_round(false), q = cli_round(true);
    ours.push_back(t);
    cli.push_back(c);
    cli_quick.push_back(q);
    ratio.push_back(t / c);
    ratio_quick.push_back(t / q);
  }
  std::printf("fetch+convert 1M rows x 5 columns, median of %d rounds\n", rounds);
  std::printf("  ours (mysql_query, CellValues)  %.3f s\n", median(ours));
  std::printf("  mariadb --batch                 %.3f s   ratio ours/mariadb %.2f\n", median(cli), median(ratio));
  std::printf("  mariadb --batch --quick         %.3f s   ratio ours/mariadb --quick %.2f\n", median(cli_quick),
              median(ratio_quick));
  velmorine::bench::report("fetch_vs_mariadb", median(ratio), velmorine::bench::Goal::AtMost, 1.0);
  return 0;
}
