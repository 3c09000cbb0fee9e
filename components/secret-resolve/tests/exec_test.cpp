// "exec:" references: the deny-list, output and exit handling, the time limit
// and cancellation, after which nothing the command started may remain.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <runtime/task.hpp>
#include <secret_resolve/secret_reference.hpp>
#include <test_support/peers.hpp>

#include "support/resolve_helpers.hpp"

namespace velmorine::secret_resolve {
namespace {

using testing::resolve;
using Kind = SecretResolveError::Kind;

TEST(ExecReference, DenyList) {
  struct Case { const char* command; bool refused; };
  for (auto c : {Case{"rm", true}, Case{"rm -rf x", true}, Case{"del\tx", true}, Case{"kill  1", true},
                 Case{"icacls", true}, Case{"forkbomb x", true}, Case{"RM -rf x", false}, Case{"rm.exe x", false},
                 Case{"/bin/rm x", false}, Case{"rmx", false}, Case{"del/q x", false}, Case{"", false},
                 Case{"echo rm", false}}) {
    EXPECT_EQ(is_dangerous_command(c.command), c.refused) << c.command;
  }
}

TEST(ExecReference, RefusedCommandStartsNothing) {
  test_support::TempDir dir;
  auto marker = dir.path() / "ran";
  // "su" is refused as the first word; the rest would leave a marker if run.
  auto r = resolve("exec:   su x; touch " + marker.string() + "  ");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::DangerousCommand);
  EXPECT_EQ(r.error().message(), "Dangerous command not allowed: `su x; touch " + marker.string() + "`");
  EXPECT_FALSE(std::filesystem::exists(marker));

  auto kill = resolve("exec:   kill  1  ");
  ASSERT_FALSE(kill);
  EXPECT_EQ(kill.error().message(), "Dangerous command not allowed: `kill  1`");
}

TEST(ExecReference, StandardOutputWithTrailingBlanksRemoved) {
  struct Case { const char* text; const char* expected; };
  for (auto c : {Case{"exec:echo hello", "hello"}, Case{"exec: printf '  lead\\n\\n' ", "  lead"},
                 Case{"exec:echo out; echo err >&2", "out"}, Case{"exec:printf 'ok\\377'", "ok\xEF\xBF\xBD"}}) {
    auto r = resolve(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(ExecReference, LargeOutputOnBothPipesDoesNotBlock) {
  // Far beyond a pipe's buffer on each stream at once.
  auto r = resolve("exec:head -c 300000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero >&2");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->size(), 300000u);
}

TEST(ExecReference, NoOutputAndNonZeroExit) {
  auto blank = resolve("exec:printf ' \\n\\t\\n'");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(), "Command produced no output: `printf ' \\n\\t\\n'`");

  // The empty command is run, not refused: it exits 0 and prints nothing.
  auto empty = resolve("exec:");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "Command produced no output: ``");

  auto failed = resolve("exec:echo word >&2; echo ignored; exit 3");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, Kind::CommandExitStatus);
  EXPECT_EQ(failed.error().message(),
            "Command exited with non-zero status: code: `Some(3)`, stderr: `word\n`, command: "
            "`echo word >&2; echo ignored; exit 3`");

  // Ended by a signal: there is no exit code.
  auto killed = resolve("exec:exec sh -c 'kill -9 $$'");
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error().message(),
            "Command exited with non-zero status: code: `None`, stderr: ``, command: `exec sh -c 'kill -9 $$'`");
}

// True once `pid` is no longer a running process: gone, or a zombie left for
// init to reap (the test process is not the parent of grandchildren).
bool is_gone(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

pid_t read_pid(const std::filesystem::path& path) {
  std::ifstream in(path);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

// The shell writes its own pid (the group's id) and a grandchild's pid, then
// waits on the grandchild far longer than any limit used here.
std::string long_command(const test_support::TempDir& dir) {
  auto shell = (dir.path() / "shell.pid").string();
  auto child = (dir.path() / "child.pid").string();
  return "exec:echo $$ > " + shell + "; sleep 60 & echo $! > " + child + "; wait";
}

TEST(ExecReference, TimeLimitKillsTheWholeGroup) {
  test_support::TempDir dir;
  auto started = std::chrono::steady_clock::now();
  auto r = resolve(long_command(dir), std::chrono::milliseconds(700));
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::CommandTimeout);
  EXPECT_EQ(r.error().message().rfind("Command timed out: `echo $$ > ", 0), 0u);
  EXPECT_GE(elapsed, std::chrono::milliseconds(700));
  EXPECT_LT(elapsed, std::chrono::seconds(5));

  pid_t shell = read_pid(dir.path() / "shell.pid");
  pid_t child = read_pid(dir.path() / "child.pid");
  ASSERT_GT(shell, 0);
  ASSERT_GT(child, 0);
  // The shell was our child and is reaped before the call returns.
  EXPECT_NE(::kill(shell, 0), 0);
  for (int i = 0; i < 100 && !is_gone(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(is_gone(child));
}

TEST(ExecReference, CancellingTheCallerKillsTheCommand) {
  test_support::TempDir dir;
  auto& rt = testing::test_runtime();
  auto task = runtime::spawn(rt.executor(), resolve_secret_reference(long_command(dir),
                                                                     testing::test_context(std::chrono::seconds(60))));
  auto pid_file = dir.path() / "child.pid";
  for (int i = 0; i < 500 && read_pid(pid_file) <= 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  pid_t shell = read_pid(dir.path() / "shell.pid");
  pid_t child = read_pid(pid_file);
  ASSERT_GT(child, 0);

  auto started = std::chrono::steady_clock::now();
  task.cancel();
  auto outcome = task.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // However the task reports it, the caller has given up and gets no secret.
  EXPECT_TRUE(!outcome || !*outcome);
  EXPECT_NE(::kill(shell, 0), 0);
  for (int i = 0; i < 100 && !is_gone(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(is_gone(child));
}

// A command that never stops writing is stopped at the output limit (the
// error says the limit was hit), on either stream, and its group is gone.
TEST(ExecReference, EndlessOutputIsCutAtTheLimit) {
  for (std::string command : {"yes", "yes >&2", "head -c 1048577 /dev/zero"}) {
    auto r = resolve("exec:" + command, std::chrono::seconds(60));
    ASSERT_FALSE(r) << command;
    EXPECT_EQ(r.error().kind, Kind::CommandOutputTooLarge);
    EXPECT_EQ(r.error().message(), "Command output too large (more than 1048576 bytes): `" + command + "`");
  }
  auto exact = resolve("exec:head -c 1048576 /dev/zero | tr '\\0' a");
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->size(), 1048576u);
}

TEST(ExecReference, DefaultLimitIsThirtySeconds) {
  EXPECT_EQ(ResolveContext{}.command_limit, std::chrono::seconds(30));
}

}  // namespace
}  // namespace velmorine::secret_resolve
