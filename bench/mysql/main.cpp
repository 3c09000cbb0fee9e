// sql_query of a million-row, five-column result against the mariadb
// command-line client, both as whole processes with their output going to
// /dev/null: velmorine-ipc (start-up, connect, sql_query: every row fetched,
// converted and packed, the reply written out) against `mariadb --batch
// --quick` (start-up, connect, every row read as it comes and written as
// tab-separated text). Same server, query and transport (TLS off on both
// sides); rounds alternate which goes first. Prints the medians and the
// median ratio ours / mariadb (goal: <= 1.0).
//
//   velmorine_bench_mysql [rounds] [path to velmorine-ipc]      (default 5)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <bench_report/child_run.hpp>
#include <bench_report/report.hpp>

using namespace velmorine;

namespace {

const char* kQuery = "SELECT seq, CONCAT('row ', seq), seq * 1.5, NOW(), MD5(seq) FROM seq_1_to_1000000";

std::string env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool succeeded(const bench::ChildRun& run, const char* what) {
  if (run.succeeded()) return true;
  std::fprintf(stderr, "%s failed (status %d): %s\n", what, run.status, run.head.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string ipc = argc > 2 ? argv[2] : VELMORINE_IPC_PATH;
  const std::string host = env("VELMORINE_MARIADB_HOST", "127.0.0.1"), port = env("VELMORINE_MARIADB_PORT", "3306"),
                    user = env("VELMORINE_MARIADB_USER", "velmorine"),
                    password = env("VELMORINE_MARIADB_PASSWORD", "velmorine-test"),
                    db = env("VELMORINE_MARIADB_DATABASE", "velmorine");

  char dir_template[] = "/tmp/velmorine-bench-mysql-XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const std::filesystem::path dir = dir_template;
  const std::string commands = (dir / "query.jsonl").string();
  std::ofstream(commands) << R"({"window":"bench","cmd":"connect","args":{"config":{"type":"MariaDB","options":{"host":)"
                          << bench::json_string(host) << R"(,"port":)" << port << R"(,"user":)" << bench::json_string(user)
                          << R"(,"password":)" << bench::json_string(password) << R"(,"database":)"
                          << bench::json_string(db) << R"(,"tls":{"mode":"Disabled","config":{}}}}}})" << "\n"
                          << R"({"window":"bench","cmd":"sql_query","args":{"sql":)" << bench::json_string(kQuery)
                          << "}}\n";
  const std::vector<std::string> ipc_argv = {ipc, "--data-dir", (dir / "data").string()};
  // The password goes through the client's environment, never its arguments.
  setenv("MYSQL_PWD", password.c_str(), 1);
  const std::vector<std::string> cli_argv = {"mariadb", "--no-defaults", "--batch", "--quick", "--skip-column-names",
                                             "--skip-ssl", "-h", host, "-P", port, "-u", user, "-D", db, "-e", kQuery};

  // Both answer in full before anything is timed.
  auto ours_check = bench::run_child(ipc_argv, commands, true);
  auto cli_check = bench::run_child(cli_argv, "", true);
  if (!succeeded(ours_check, "velmorine-ipc") || !succeeded(cli_check, "mariadb")) return 1;
  if (ours_check.head.rfind("{\"ok\":null}\n{\"bytes\":", 0) != 0) {
    std::fprintf(stderr, "velmorine-ipc answered: %s\n", ours_check.head.c_str());
    return 1;
  }

  std::vector<double> ours, cli, ratio;
  for (int i = 0; i < rounds; ++i) {
    bench::ChildRun a, b;
    if (i % 2 == 0) {
      a = bench::run_child(ipc_argv, commands, false);
      b = bench::run_child(cli_argv, "", false);
    } else {
      b = bench::run_child(cli_argv, "", false);
      a = bench::run_child(ipc_argv, commands, false);
    }
    if (!succeeded(a, "velmorine-ipc") || !succeeded(b, "mariadb")) return 1;
    ours.push_back(a.seconds);
    cli.push_back(b.seconds);
    ratio.push_back(a.seconds / b.seconds);
  }
  std::filesystem::remove_all(dir);
  std::printf("1M rows x 5 columns end to end, median of %d rounds (velmorine-ipc wrote %zu bytes, mariadb %zu)\n",
              rounds, ours_check.bytes, cli_check.bytes);
  std::printf("  velmorine-ipc connect + sql_query  %.3f s\n", median(ours));
  std::printf("  mariadb --batch --quick            %.3f s   ratio %.2f (goal <= 1.0)\n", median(cli), median(ratio));
  velmorine::bench::report("sql_query_vs_mariadb_quick", median(ratio), velmorine::bench::Goal::AtMost, 1.0);
  return 0;
}
