// Usage: velmorine_bench_sql_text [MiB]
// Prints the time of each command on the script and its ratio to the
// references. sql-formatter is looked up with node (NODE_PATH, then
// bench/node_modules, where `make bench` installs it, then the front end's);
// without it that comparison is skipped. Each figure is the best of its runs.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sql_text/commands.hpp>

#include <bench_report/report.hpp>

namespace st = velmorine::sql_text;

namespace {

constexpr std::string_view kChunk = R"sql(-- report of the day
SELECT u.id, u.name, count(o.id) AS orders, sum(o.total) AS revenue,
       CASE WHEN sum(o.total) > 1000 THEN 'gold' WHEN sum(o.total) > 100 THEN 'silver' ELSE 'none' END AS tier
FROM users u LEFT JOIN orders o ON o.user_id = u.id AND o.state <> 'cancelled'
WHERE u.created_at >= '2024-01-01' AND (u.country IN ('DE', 'FR', 'IT') OR u.vip = 1)
GROUP BY u.id, u.name HAVING count(o.id) > 2 ORDER BY revenue DESC LIMIT 100;
/* refresh the summary */
INSERT INTO summary (day, users, revenue) SELECT date('now'), count(*), sum(total) FROM orders WHERE note = 'a;b';
UPDATE users SET last_seen = datetime('now'), visits = visits + 1 WHERE id IN (SELECT user_id FROM sessions WHERE active = 1);
)sql";

// The calling thread's CPU time: every figure here is one thread computing
// in this process, and on a busy machine a long step is preempted more often
// than a short one, which the wall clock would count against it.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class F>
double seconds(F&& f, int repeat) {
  double best = 1e30;
  for (int i = 0; i < repeat; ++i) {
    const double start = thread_seconds();
    f();
    best = std::min(best, thread_seconds() - start);
  }
  return best;
}

// Formats the script with sql-formatter under node; negative when node or
// the package is not available.
double sql_formatter_seconds(const std::string& script_path) {
  const std::string modules = std::string(VELMORINE_SOURCE_DIR) + "/bench/node_modules:" +
                              std::string(VELMORINE_SOURCE_DIR) + "/web/node_modules";
  const std::string js =
      "const {format}=require('sql-formatter');const s=require('fs').readFileSync(process.argv[1],'utf8');"
      // the main thread's CPU time, in the clock ticks of /proc (1/100 s)
      "const cpu=()=>{const x=require('fs').readFileSync('/proc/thread-self/stat','utf8');"
      "const f=x.slice(x.lastIndexOf(')')+2).split(' ');return (+f[11]+ +f[12])/100};"
      "format(s);let b=1e30;for(let i=0;i<3;i++){const t=cpu();format(s);b=Math.min(b,cpu()-t)}console.log(b)";
  const std::string cmd = "NODE_PATH=\"${NODE_PATH:+$NODE_PATH:}" + modules + "\" node -e \"" +
                          js + "\" '" + script_path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[64] = {};
  const bool got = fgets(buf, sizeof buf, p) != nullptr;
  const int rc = pclose(p);
  if (!got || rc != 0) return -1;
  return std::atof(buf);
}

}  // namespace

int main(int argc, char** argv) {
  const double mib = argc > 1 ? std::atof(argv[1]) : 1.0;
  std::string script;
  while (script.size() < static_cast<std::size_t>(mib * 1024 * 1024)) script += kChunk;
  std::printf("script: %zu bytes\n", script.size());

  std::size_t statements = 0;
  const double t_pos = seconds([&] {
    statements = st::statements_position(st::Dialect::SQLite, script)->size();
  }, 10);
  // The same script read as a psql script (parentheses, BEGIN ... END of
  // routines, meta-commands and COPY data followed) and as MySQL's.
  std::size_t pg_statements = 0, mysql_statements = 0;
  const double t_pos_pg = seconds([&] {
    pg_statements = st::statements_position(st::Dialect::PostgreSQL, script)->size();
  }, 10);
  const double t_pos_mysql = seconds([&] {
    mysql_statements = st::statements_position(st::Dialect::MySQL, script)->size();
  }, 10);
  std::size_t minified = 0, formatted = 0;
  const double t_min = seconds([&] { minified = st::minify(st::Dialect::SQLite, script).size(); }, 5);
  const double t_fmt = seconds([&] { formatted = st::format(script).size(); }, 5);
  bool complete = false;
  const double t_sqlite = seconds([&] { complete = sqlite3_complete(script.c_str()) != 0; }, 10);

  std::printf("statements_position %8.2f ms  (%zu statements)\n", t_pos * 1e3, statements);
  std::printf("  as PostgreSQL     %8.2f ms  (%zu statements)\n", t_pos_pg * 1e3, pg_statements);
  std::printf("  as MySQL          %8.2f ms  (%zu statements)\n", t_pos_mysql * 1e3, mysql_statements);
  std::printf("minify              %8.2f ms  (%zu bytes)\n", t_min * 1e3, minified);
  std::printf("format              %8.2f ms  (%zu bytes)\n", t_fmt * 1e3, formatted);
  std::printf("sqlite3_complete    %8.2f ms  (reference tokenizer pass, complete=%d)\n",
              t_sqlite * 1e3, complete);
  std::printf("statements_position / sqlite3_complete: %.2fx the time\n", t_pos / t_sqlite);
  std::printf("minify / sqlite3_complete: %.2fx the time\n", t_min / t_sqlite);
  namespace vb = velmorine::bench;
  vb::report("statements_position_vs_sqlite3_complete", t_pos / t_sqlite, vb::Goal::AtMost, 10);
  vb::report("statements_position_postgres_vs_sqlite3_complete", t_pos_pg / t_sqlite, vb::Goal::AtMost, 10);
  vb::report("statements_position_mysql_vs_sqlite3_complete", t_pos_mysql / t_sqlite, vb::Goal::AtMost, 10);
  vb::report("minify_vs_sqlite3_complete", t_min / t_sqlite, vb::Goal::AtMost, 10);

  const std::string path = "/tmp/velmorine-bench-sql-text.sql";
  std::ofstream(path) << script;
  const double t_ref = sql_formatter_seconds(path);
  std::remove(path.c_str());
  if (t_ref < 0) {
    std::printf("sql-formatter: not available to node, comparison skipped\n");
    return 0;
  }
  std::printf("sql-formatter format %8.2f ms\n", t_ref * 1e3);
  std::printf("format is %.1fx faster than sql-formatter (goal 10x)\n", t_ref / t_fmt);
  std::printf("statements_position is %.1fx faster than sql-formatter's format (goal 50x)\n",
              t_ref / t_pos);
  vb::report("format_speedup_over_sql_formatter", t_ref / t_fmt, vb::Goal::AtLeast, 10);
  vb::report("statements_position_speedup_over_sql_formatter", t_ref / t_pos, vb::Goal::AtLeast, 50);
  return 0;
}
