// The runner against small shell stubs: what a captured command gives, that
// every way of ending one (deadline, output bound, stop request) kills its
// whole group, and that arguments reach the program without a shell.
#include <process/capture.hpp>
#include <process/child.hpp>

#include <test_support/peers.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

using namespace velmorine;
using namespace velmorine::process;
using namespace std::chrono_literals;
using Status = Captured::Status;

namespace {

Command sh(std::string script) { return Command{"/bin/sh", {"-c", std::move(script)}, {}}; }

// The process whose pid a stub wrote into `file` is gone (or a zombie).
bool gone(const std::filesystem::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  if (pid <= 0) return false;
  for (int i = 0; i < 200; ++i) {  // its parent (init) reaps it soon after the kill
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string a, b, state;
    if (stat >> a >> b >> state && state == "Z") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace

TEST(Capture, EndingsOfACommand) {
  struct Case {
    const char* name;
    std::string script;
    Status status;
    std::optional<std::int32_t> code;
    std::string out, err;
  };
  const Case cases[] = {
      {"output", "printf 'a b\\n'; printf 'warn' >&2", Status::Exited, 0, "a b\n", "warn"},
      {"exit code", "echo no >&2; exit 3", Status::Exited, 3, "", "no\n"},
      {"signal", "kill -9 $$", Status::Exited, std::nullopt, "", ""},
      {"input is empty", "cat; echo end", Status::Exited, 0, "end\n", ""},
  };
  for (const auto& c : cases) {
    auto command = sh(c.script);
    auto got = capture(command, 10s, 1 << 20);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.code, c.code) << c.name;
    EXPECT_EQ(got.standard_output, c.out) << c.name;
    EXPECT_EQ(got.standard_error, c.err) << c.name;
  }
}

TEST(Capture, BothPipesDrainedAtOnce) {
  // Far more than a pipe holds on each stream: neither may block the other.
  auto got = capture(sh("head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2; head -c 10 /dev/zero"), 30s,
                     8 << 20);
  EXPECT_EQ(got.status, Status::Exited);
  EXPECT_EQ(got.standard_output.size(), 3000010u);
  EXPECT_EQ(got.standard_error.size(), 3000000u);
}

TEST(Capture, EveryBoundKillsTheWholeGroup) {
  test_support::TempDir dir;
  struct Case {
    const char* name;
    std::string tail;  // what the shell does after starting a grandchild
    std::chrono::milliseconds limit;
    bool stop;
    Status status;
  };
  const Case cases[] = {
      {"deadline", "wait", 300ms, false, Status::TimedOut},
      {"output bound", "yes", 30s, false, Status::OutputTooLarge},
      {"stop request", "wait", 30s, true, Status::Stopped},
      // The shell is gone, its grandchild still holds the pipes.
      {"deadline after the exit", "exit 0", 300ms, false, Status::TimedOut},
  };
  for (const auto& c : cases) {
    auto pidfile = dir.path() / (std::string(c.name) + ".pid");
    Stopper stopper;
    if (c.stop) stopper.stop();
    auto got = capture(sh("sleep 60 & echo $! > '" + pidfile.string() + "'; " + c.tail), c.limit, 4096, &stopper);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_TRUE(got.standard_output.empty()) << c.name;
    if (!c.stop) { EXPECT_TRUE(gone(pidfile)) << c.name; }
  }
}

TEST(Child, ArgumentsAndEnvironmentReachTheProgramUnchanged) {
  ::setenv("VELMORINE_PROCESS_TEST", "inherited", 1);
  ::setenv("VELMORINE_PROCESS_KEEP", "kept", 1);
  Command printf_cmd{"printf", {"%s|%s|%s", "$HOME;x", "a b", ""}, {}};
  EXPECT_EQ(capture(printf_cmd, 10s, 4096).standard_output, "$HOME;x|a b|");
  Command env_cmd = sh("printf '%s %s' \"$VELMORINE_PROCESS_TEST\" \"$VELMORINE_PROCESS_KEEP\"");
  env_cmd.environment = {{"VELMORINE_PROCESS_TEST", "added"}};
  EXPECT_EQ(capture(env_cmd, 10s, 4096).standard_output, "added kept");
}

TEST(Child, AProgramThatCannotStart) {
  auto child = Child::start(Command{"velmorine-no-such-program", {}, {}});
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), ENOENT);
  EXPECT_EQ(capture(Command{"/nonexistent/tool", {}, {}}, 1s, 10).status, Status::Failed);
}

namespace {

// Reads standard output until a set number of bytes, then asks for a kill.
struct KillAfter final : Observer {
  std::size_t after;
  std::size_t seen = 0;
  std::string err;
  explicit KillAfter(std::size_t n) : after(n) {}
  Flow ready(Stream s, int fd) override {
    char buffer[4096];
    long n = read_some(fd, buffer, sizeof buffer);
    if (n == -EAGAIN) return Flow::Continue;
    if (n <= 0) return Flow::Close;
    if (s == Stream::Stderr) {
      err.append(buffer, static_cast<std::size_t>(n));
      return Flow::Continue;
    }
    seen += static_cast<std::size_t>(n);
    return seen >= after ? Flow::Kill : Flow::Continue;
  }
};

}  // namespace

TEST(Child, AKillAsksWhileItRunsOrAfterItExited) {
  test_support::TempDir dir;
  {
    // Still running: killed, and what it wrote to standard error before is kept.
    auto pidfile = dir.path() / "running.pid";
    auto child = Child::start(sh("echo before >&2; sleep 60 & echo $! > '" + pidfile.string() + "'; yes"));
    ASSERT_TRUE(child);
    KillAfter observer(100000);
    auto end = child->watch(observer);
    EXPECT_EQ(end.kind, Ending::Kind::Killed);
    EXPECT_EQ(observer.err, "before\n");
    EXPECT_TRUE(gone(pidfile));
  }
  {
    // Exited with 5 while its grandchild writes on: the exit stands, the
    // grandchild is killed.
    auto pidfile = dir.path() / "exited.pid";
    auto child = Child::start(sh("yes & echo $! > '" + pidfile.string() + "'; exit 5"));
    ASSERT_TRUE(child);
    // The shell has exited (a zombie, not yet reaped) before the watch begins.
    auto state = [&] {
      std::ifstream stat("/proc/" + std::to_string(child->pid()) + "/stat");
      std::string a, b, s;
      stat >> a >> b >> s;
      return s;
    };
    while (state() != "Z") std::this_thread::yield();
    KillAfter observer(1 << 20);
    auto end = child->watch(observer);
    EXPECT_EQ(end.kind, Ending::Kind::Exited);
    EXPECT_EQ(end.code, 5);
    EXPECT_TRUE(gone(pidfile));
  }
}
