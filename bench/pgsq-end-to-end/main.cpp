// sql_query end to end: velmorine-ipc (start-up, SCRAM connect, the query, the
// PackedValue reply printed as base64) against `psql -X -A -t -c` (start-up,
// SCRAM connect, the query, its rows printed), both with their output going to
// /dev/null, same server and query, several interleaved runs. Prints the
// median times and the median ratio (goal <= 0.8); both without TLS.
//
// Memory: the peak resident size of the velmorine-ipc process (wait4's
// ru_maxrss for that child alone) minus the peak of a baseline run that only
// connects, against the size of the packed reply, which a separate run reads
// from the runner's output (the decoded length of its base64). Goal: at most
// 2x.
//
//   velmorine_bench_pgsq_end_to_end [runs] [path to velmorine-ipc]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <bench_report/report.hpp>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* kQuery =
    "SELECT g, g::text, now(), g*1.5::float8, md5(g::text)::bytea FROM generate_series(1,1000000) g";

std::string env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

struct ChildRun {
  double seconds = 0;
  long max_rss_kb = 0;
  int status = 0;
  std::string head;       // the first bytes of its output, when captured
  std::size_t reply = 0;  // decoded size of the bytes reply, when captured
};

// Reads a child's output as it arrives and keeps only what the report needs:
// the first line, and the length of the base64 text of the second.
class ReplyCounter {
 public:
  void feed(const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = data[i];
      if (line_ == 0 && head_.size() < 4096) head_ += c;
      if (c == '\n') {
        ++line_;
        continue;
      }
      if (line_ != 1) continue;
      if (prefix_.size() < kPrefix.size()) {
        prefix_ += c;
        continue;
      }
      if (c == '"') {
        done_ = true;
        continue;
      }
      if (done_) continue;
      ++base64_;
      padding_ = c == '=' ? padding_ + 1 : 0;
    }
  }
  std::string head() const { return head_; }
  // Zero when the second line was not a bytes reply.
  std::size_t reply_size() const {
    if (prefix_ != kPrefix || !done_) return 0;
    return base64_ / 4 * 3 - padding_;
  }

 private:
  static constexpr std::string_view kPrefix = "{\"bytes\":\"";
  std::string head_, prefix_;
  std::size_t line_ = 0, base64_ = 0, padding_ = 0;
  bool done_ = false;
};

// Runs argv with stdin from `input` (or /dev/null) and stdout to /dev/null,
// or into a ReplyCounter when `capture`.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& input, bool capture) {
  int pipe_fds[2] = {-1, -1};
  if (capture && pipe(pipe_fds) != 0) std::exit(1);
  ChildRun run;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) std::exit(1);
  if (pid == 0) {
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int out = capture ? pipe_fds[1] : open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    if (capture) {
      close(pipe_fds[0]);
      close(pipe_fds[1]);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (capture) {
    close(pipe_fds[1]);
    ReplyCounter counter;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = read(pipe_fds[0], buffer.data(), buffer.size());
      if (n <= 0) break;
      counter.feed(buffer.data(), static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    run.head = counter.head();
    run.reply = counter.reply_size();
  }
  struct rusage usage {};
  if (wait4(pid, &run.status, 0, &usage) != pid) std::exit(1);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.max_rss_kb = usage.ru_maxrss;
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void require_success(const ChildRun& run, const char* what) {
  if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) return;
  std::fprintf(stderr, "%s failed (status %d)\n%s\n", what, run.status, run.head.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string ipc = argc > 2 ? argv[2] : VELMORINE_IPC_PATH;
  const std::string psql = env("VELMORINE_PSQL", "psql");
  const std::string host = env("VELMORINE_PG_HOST", "127.0.0.1"), port = env("VELMORINE_PG_PORT", "5432"),
                    db = env("VELMORINE_PG_DATABASE", "velmorine"), password = env("VELMORINE_PG_PASSWORD", "");
  // Both sides log in with SCRAM-SHA-256 (the peer's scram role), as a user
  // connecting with a password would.
  const std::string user = env("VELMORINE_PG_SCRAM_USER", "scram_user");
  setenv("PGPASSWORD", password.c_str(), 1);
  // The same transport on both sides: ours connects with TLS disabled, so
  // psql does too (the peer offers TLS, which psql would take by default).
  setenv("PGSSLMODE", "disable", 1);

  char dir_template[] = "/tmp/velmorine-bench-e2e-XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  const fs::path dir = dir_template;
  const std::string connect_line =
      R"({"window":"bench","cmd":"connect","args":{"config":{"type":"PostgreSQL","options":{"host":)" +
      json_string(host) + R"(,"port":)" + port + R"(,"user":)" + json_string(user) + R"(,"password":)" + json_string(password) +
      R"(,"database":)" + json_string(db) + R"(,"tls":{"mode":"Disabled","config":{}}}}}})";
  const std::string query_line = R"({"window":"bench","cmd":"sql_query","args":{"sql":)" + json_string(kQuery) + "}}";
  const std::string connect_only = (dir / "connect.jsonl").string(), with_query = (dir / "query.jsonl").string();
  std::ofstream(connect_only) << connect_line << '\n';
  std::ofstream(with_query) << connect_line << '\n' << query_line << '\n';
  const std::vector<std::string> ipc_argv = {ipc, "--data-dir", (dir / "data").string()};
  const std::vector<std::string> psql_argv = {psql, "-X", "-A", "-t", "-h", host, "-p", port, "-U", user, "-d", db,
                                              "-c", kQuery};

  // The baseline: start-up and connect alone.
  std::vector<double> baseline;
  for (int i = 0; i < 3; ++i) {
    ChildRun r = run_child(ipc_argv, connect_only, true);
    require_success(r, "velmorine-ipc (connect)");
    if (r.head != "{\"ok\":null}\n") {
      std::fprintf(stderr, "connect answered: %s\n", r.head.c_str());
      return 1;
    }
    baseline.push_back(static_cast<double>(r.max_rss_kb));
  }
  // The reply's size, read from the runner's own output.
  ChildRun sized = run_child(ipc_argv, with_query, true);
  require_success(sized, "velmorine-ipc (query)");
  if (sized.reply == 0) {
    std::fprintf(stderr, "sql_query gave no bytes reply; first line: %s\n", sized.head.c_str());
    return 1;
  }

  std::vector<double> ours, theirs, ratios, peaks, psql_peaks;
  for (int round = 0; round < runs; ++round) {
    // Alternate which goes first, so neither always meets a warm server.
    ChildRun a, b;
    if (round % 2 == 0) {
      a = run_child(ipc_argv, with_query, false);
      b = run_child(psql_argv, "", false);
    } else {
      b = run_child(psql_argv, "", false);
      a = run_child(ipc_argv, with_query, false);
    }
    require_success(a, "velmorine-ipc");
    require_success(b, "psql");
    ours.push_back(a.seconds);
    theirs.push_back(b.seconds);
    ratios.push_back(a.seconds / b.seconds);
    peaks.push_back(static_cast<double>(a.max_rss_kb));
    psql_peaks.push_back(static_cast<double>(b.max_rss_kb));
  }
  fs::remove_all(dir);

  const double packed_mb = static_cast<double>(sized.reply) / 1e6;
  const double peak_mb = (median(peaks) - median(baseline)) * 1024 / 1e6;
  std::printf("sql_query 1e6 rows end to end, median of %d: velmorine-ipc %.3f s, psql %.3f s, ratio %.2f (goal <= 0.8)\n",
              runs, median(ours), median(theirs), median(ratios));
  std::printf("peak memory: velmorine-ipc %.1f MB above its connect-only baseline (%.1f MB), packed reply %.1f MB, "
              "ratio %.2f (goal <= 2.0); psql peak %.1f MB\n",
              peak_mb, median(baseline) * 1024 / 1e6, packed_mb, peak_mb / packed_mb, median(psql_peaks) * 1024 / 1e6);
  velmorine::bench::report("sql_query_vs_psql", median(ratios), velmorine::bench::Goal::AtMost, 0.8);
  velmorine::bench::report("peak_memory_vs_reply", peak_mb / packed_mb, velmorine::bench::Goal::AtMost, 2.0);
  return 0;
}
