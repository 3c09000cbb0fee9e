#include "command.hpp"

#include <cerrno>
#include <csignal>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmorine::secret_resolve::detail {

namespace {

using Clock = std::chrono::steady_clock;

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  return true;
}

// The cancellation path writes one byte here; the command loop watches it.
struct WakePipe {
  Fd read_end, write_end;
  bool ok = make_pipe(read_end, write_end);
  void wake() {
    char byte = 1;
    [[maybe_unused]] auto n = ::write(write_end.fd, &byte, 1);
  }
};

pid_t spawn_shell(const std::string& command, int out_fd, int err_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Standard input, environment and working directory stay the application's.
  posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  // A group of its own, so a timeout can end every process the shell started.
  posix_spawnattr_setpgroup(&attr, 0);
  // The child must not inherit a blocked or ignored signal from this thread.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

// Reads what is available; false once the pipe reached its end (or failed).
bool drain(Fd& fd, std::string& into) {
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buffer) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    fd.reset();
    return false;
  }
}

void kill_group_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

CommandOutcome run_blocking_command(const std::string& command, std::chrono::milliseconds limit,
                                    std::size_t output_limit, const std::shared_ptr<WakePipe>& wake) {
  CommandOutcome outcome;
  Fd out_read, out_write, err_read, err_write;
  if (!wake->ok || !make_pipe(out_read, out_write) || !make_pipe(err_read, err_write)) return outcome;
  ::fcntl(out_read.fd, F_SETFL, O_NONBLOCK);
  ::fcntl(err_read.fd, F_SETFL, O_NONBLOCK);

  pid_t pid = spawn_shell(command, out_write.fd, err_write.fd);
  if (pid < 0) return outcome;
  out_write.reset();
  err_write.reset();
  const auto deadline = Clock::now() + limit;

  bool exited = false;
  int status = 0;
  for (;;) {
    if (!exited) {
      pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) exited = true;
      else if (r < 0 && errno != EINTR) {
        // Someone else reaped it (SIGCHLD ignored elsewhere): end what is left.
        ::kill(-pid, SIGKILL);
        return outcome;
      }
    }
    if (exited && out_read.fd < 0 && err_read.fd < 0) break;

    auto now = Clock::now();
    if (now >= deadline) {
      if (!exited) kill_group_and_reap(pid);
      else ::kill(-pid, SIGKILL);  // the shell is gone but its group still holds the pipes
      outcome.status = CommandOutcome::Status::TimedOut;
      return outcome;
    }
    // With both pipes closed only the exit is awaited: check it every few ms.
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    int timeout = static_cast<int>(remaining);
    if (out_read.fd < 0 && err_read.fd < 0 && timeout > 10) timeout = 10;
    else if (!exited && timeout > 50) timeout = 50;

    pollfd fds[3] = {{out_read.fd, POLLIN, 0}, {err_read.fd, POLLIN, 0}, {wake->read_end.fd, POLLIN, 0}};
    int n = ::poll(fds, 3, timeout);
    if (n < 0 && errno != EINTR) {
      if (!exited) kill_group_and_reap(pid);
      return outcome;
    }
    if (n <= 0) continue;
    if (fds[2].revents != 0) {
      if (!exited) kill_group_and_reap(pid);
      else ::kill(-pid, SIGKILL);
      outcome.status = CommandOutcome::Status::Cancelled;
      return outcome;
    }
    if (fds[0].revents != 0) drain(out_read, outcome.standard_output);
    if (fds[1].revents != 0) drain(err_read, outcome.standard_error);
    if (outcome.standard_output.size() > output_limit || outcome.standard_error.size() > output_limit) {
      if (!exited) kill_group_and_reap(pid);
      else ::kill(-pid, SIGKILL);
      outcome.standard_output.clear();
      outcome.standard_error.clear();
      outcome.status = CommandOutcome::Status::OutputTooLarge;
      return outcome;
    }
  }

  outcome.status = CommandOutcome::Status::Exited;
  if (WIFEXITED(status)) outcome.code = static_cast<std::int32_t>(WEXITSTATUS(status));
  return outcome;
}

}  // namespace

awaitable<CommandOutcome> run_shell_command(asio::thread_pool& pool, std::string command,
                                            std::chrono::milliseconds limit, std::size_t output_limit) {
  auto wake = std::make_shared<WakePipe>();
  auto initiate = [&pool, wake, output_limit](auto handler, std::string cmd, std::chrono::milliseconds lim) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([wake](asio::cancellation_type) { wake->wake(); });
    }
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(pool, [h = std::move(handler), cmd = std::move(cmd), lim, output_limit, wake, slot,
                      work = std::move(work)]() mutable {
      CommandOutcome outcome = run_blocking_command(cmd, lim, output_limit, wake);
      auto home = work.get_executor();
      asio::post(home, [h = std::move(h), slot, outcome = std::move(outcome)]() mutable {
        if (slot.is_connected()) slot.clear();
        std::move(h)(std::move(outcome));
      });
    });
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(CommandOutcome)>(
      std::move(initiate), asio::use_awaitable, std::move(command), limit);
}

}  // namespace velmorine::secret_resolve::detail
