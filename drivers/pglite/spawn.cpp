/*
 * Forks and execs a child program and tells the caller whether the exec itself worked. A child
 * whose step fails writes a Failure into a close-on-exec pipe; a successful exec closes that pipe,
 * so the parent's read ends with no bytes. The argument and environment arrays are built before
 * the fork, as the child must not allocate.
 */
#include "spawn.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace velmorine::drivers::pglite {

namespace {

// What failed in the child, sent to the parent over a close-on-exec pipe.
enum Step : int { StepDeathSignal = 1, StepExec };

struct Failure {
  int step;
  int error;
};

[[noreturn]] void child_fails(int pipe_fd, int step) {
  // errno is captured first, because the write may change it.
  const Failure failure{step, errno};
  (void)!write(pipe_fd, &failure, sizeof failure);
  _exit(127);
}

// The pointers lead into environ itself, so the array holds only while the environment is
// unchanged. "NODE_PATH=x" is dropped, "NODE=x" is kept.
std::vector<char*> environment_without_node_settings() {
  std::vector<char*> kept;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "NODE_", 5) != 0) kept.push_back(*e);
  kept.push_back(nullptr);
  return kept;
}

}  // namespace

Spawned spawn(const std::vector<std::string>& argv, const std::string& log_path, const std::vector<int>& inherited) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env = environment_without_node_settings();
  const pid_t parent = getpid();

  const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) return {-1, "Could not create " + log_path + ": " + std::strerror(errno)};
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int report[2];
  if (null < 0 || pipe2(report, O_CLOEXEC) != 0) {
    const int e = errno;
    close(log);
    if (null >= 0) close(null);
    return {-1, std::string("Could not start ") + argv[0] + ": " + std::strerror(e)};
  }

  // Between fork and exec only async-signal-safe calls: the parent has threads.
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    setpgid(0, 0);
    if (prctl(PR_SET_PDEATHSIG, SIGINT) != 0) child_fails(report[1], StepDeathSignal);
    // If the parent ended before prctl took effect, no death signal would come; a changed parent
    // pid reveals that.
    if (getppid() != parent) _exit(1);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    // Whatever else this process has open (its sockets, its files) stays here.
    syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    // Must follow close_range, which has just marked these descriptors too.
    for (const int fd : inherited) fcntl(fd, F_SETFD, 0);
    execve(args[0], args.data(), env.data());
    child_fails(report[1], StepExec);
  }
  const int fork_error = errno;
  // With this write end still open, the read below would never see the end of the pipe.
  close(report[1]);
  close(log);
  close(null);
  if (pid < 0) {
    close(report[0]);
    return {-1, std::string("Could not start ") + argv[0] + ": " + std::strerror(fork_error)};
  }
  Failure failure{};
  ssize_t got;
  do got = read(report[0], &failure, sizeof failure);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got != static_cast<ssize_t>(sizeof failure)) return {pid, {}};
  // Reaps the failed child, which would otherwise stay a zombie.
  wait_for(pid);
  return {-1, std::string("Could not start ") + argv[0] + ": " + std::strerror(failure.error)};
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace velmorine::drivers::pglite
