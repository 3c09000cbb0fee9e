// pg_dump of a table of about SIZE MiB (default 1024) through
// run_backup_process into a backup file, against `pg_dump --file` of the same
// table, interleaved runs, with the number of progress events a run sends. The runner puts the file on disk (fsync) before it
// reports completion, which pg_dump --file does not, so the runs of pg_dump
// are also timed with an fsync of their file afterwards; the runs alternate
// which goes first. Prints the median times and the median ratios (goal <= 1.1
// against pg_dump with its fsync).
//
//   velmorine_bench_backup_pg_dump [runs] [size-mib]
#include <backup/process.hpp>
#include <runtime/runtime.hpp>
#include <runtime/task.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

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

int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stdout events of the last run: one per round of the runner's copy, each one
// emission to the page.
long stdout_events = 0;

awaitable<int> drain(backup::BackupEvents events) {
  int code = -1;
  bool completed = false;
  stdout_events = 0;
  for (;;) {
    auto e = co_await events->receive();
    if (!e) break;
    if (e->kind == backup::BackupEvent::Kind::Stdout) ++stdout_events;
    if (e->kind == backup::BackupEvent::Kind::Exit) code = e->code;
    if (e->kind == backup::BackupEvent::Kind::StdoutCompleted) completed = true;
    if (e->kind == backup::BackupEvent::Kind::IoError) std::fprintf(stderr, "io error: %s\n", e->text.c_str());
  }
  co_return completed ? code : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const long mib = argc > 2 ? std::atol(argv[2]) : 1024;
  const std::string port = env("VELMORINE_PG_PORT", "");
  if (port.empty()) {
    std::fprintf(stderr, "VELMORINE_PG_PORT is not set (start tests/peers/postgres.sh)\n");
    return 2;
  }
  const std::string host = env("VELMORINE_PG_HOST", "127.0.0.1");
  const std::string psql = "psql -X -q -v ON_ERROR_STOP=1 -h " + host + " -p " + port + " -U velmorine -d velmorine ";
  // About 1 KiB a row.
  const long rows = mib * 1024;
  std::printf("filling bench_backup with %ld rows (~%ld MiB)\n", rows, mib);
  if (shell(psql + "-c 'DROP TABLE IF EXISTS bench_backup' -c 'CREATE TABLE bench_backup(id int, body text)' "
                   "-c \"INSERT INTO bench_backup SELECT i, repeat(md5(i::text), 31) FROM generate_series(1, " +
            std::to_string(rows) + ") i\"") != 0) {
    std::fprintf(stderr, "could not fill the table\n");
    return 1;
  }
  const std::vector<std::string> args = {"--host", host, "--port", port, "--username", "velmorine", "--no-password",
                                         "--dbname", "velmorine", "--format", "plain", "--table", "bench_backup"};
  std::string direct = "pg_dump";
  for (const auto& a : args) direct += " '" + a + "'";
  const auto folder = std::filesystem::temp_directory_path() / "velmorine-bench-backup";
  std::filesystem::create_directories(folder);
  const auto own_file = (folder / "direct.sql").string();
  const auto runner_file = (folder / "runner.sql").string();

  runtime::Runtime rt(2, 2);
  std::vector<double> tool_times, synced_times, runner_times, ratios, synced_ratios;
  for (int r = 0; r < runs; ++r) {
    double tool = 0, tool_synced = 0, ours = 0;
    auto direct_run = [&] {
      auto t0 = Clock::now();
      if (shell(direct + " --file '" + own_file + "'") != 0) return false;
      tool = std::chrono::duration<double>(Clock::now() - t0).count();
      if (shell("sync -d '" + own_file + "'") != 0) return false;
      tool_synced = std::chrono::duration<double>(Clock::now() - t0).count();
      return true;
    };
    auto runner_run = [&] {
      auto t1 = Clock::now();
      auto run = backup::run_backup_process(backup::BackupCommand{"pg_dump", args, {}, {}}, runner_file);
      if (!run) {
        std::fprintf(stderr, "%s\n", run.error().c_str());
        return false;
      }
      auto code = runtime::block_on(rt.executor(), drain(run->events));
      ours = std::chrono::duration<double>(Clock::now() - t1).count();
      if (!code || *code != 0) {
        std::fprintf(stderr, "the runner's pg_dump failed\n");
        return false;
      }
      return true;
    };
    // Alternate which goes first, so neither always meets a warm cache.
    const bool ok = r % 2 == 0 ? direct_run() && runner_run() : runner_run() && direct_run();
    if (!ok) return 1;
    if (std::filesystem::file_size(own_file) != std::filesystem::file_size(runner_file)) {
      std::fprintf(stderr, "the two dumps differ in size\n");
      return 1;
    }
    tool_times.push_back(tool);
    synced_times.push_back(tool_synced);
    runner_times.push_back(ours);
    ratios.push_back(ours / tool);
    synced_ratios.push_back(ours / tool_synced);
    std::printf("run %d: pg_dump --file %.2f s (with fsync %.2f s), runner %.2f s (%ld progress events), ratios %.3f / "
                "%.3f\n",
                r + 1, tool, tool_synced, ours, stdout_events, ours / tool, ours / tool_synced);
  }
  std::printf("dump of %ju bytes\n", static_cast<std::uintmax_t>(std::filesystem::file_size(runner_file)));
  std::printf("median: pg_dump --file %.2f s (with fsync %.2f s), runner %.2f s, ratio %.3f, against the synced "
              "file %.3f (goal <= 1.1)\n",
              median(tool_times), median(synced_times), median(runner_times), median(ratios), median(synced_ratios));
  // The goal is against pg_dump with the same fsync: the runner syncs its file.
  velmorine::bench::report("runner_vs_pg_dump_synced", median(synced_ratios), velmorine::bench::Goal::AtMost, 1.1);
  std::filesystem::remove_all(folder);
  shell(psql + "-c 'DROP TABLE bench_backup'");
  return 0;
}
