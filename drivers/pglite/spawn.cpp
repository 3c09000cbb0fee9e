#include "spawn.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmorine::drivers::pglite {

namespace {

// What failed in the child, sent to the parent over a close-on-exec pipe.
enum Step : int { StepNamespace = 1, StepDeathSignal, StepExec };

struct Failure {
  int step;
  int error;
};

uid_t inner_user() {
  for (const char* name : {"postgres", "nobody"})
    if (const passwd* pw = getpwnam(name); pw && pw->pw_uid != 0) return pw->pw_uid;
  return 65534;
}

// Async-signal-safe: the child of a threaded process may call nothing else.
bool write_file(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t size = static_cast<ssize_t>(std::strlen(text));
  const bool ok = write(fd, text, static_cast<size_t>(size)) == size;
  close(fd);
  return ok;
}

[[noreturn]] void child_fails(int pipe_fd, int step) {
  const Failure failure{step, errno};
  (void)!write(pipe_fd, &failure, sizeof failure);
  _exit(127);
}

}  // namespace

Spawned spawn(const std::vector<std::string>& argv, const std::string& log_path, bool die_with_thread) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const bool as_root = geteuid() == 0;
  const std::string uid_map = std::to_string(inner_user()) + " " + std::to_string(geteuid()) + " 1";
  const std::string gid_map = std::to_string(inner_user()) + " " + std::to_string(getegid()) + " 1";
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

  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    if (as_root) {
      if (unshare(CLONE_NEWUSER) != 0) child_fails(report[1], StepNamespace);
      if (!write_file("/proc/self/setgroups", "deny") || !write_file("/proc/self/uid_map", uid_map.c_str()) ||
          !write_file("/proc/self/gid_map", gid_map.c_str()))
        child_fails(report[1], StepNamespace);
    }
    setpgid(0, 0);
    if (die_with_thread) {
      if (prctl(PR_SET_PDEATHSIG, SIGINT) != 0) child_fails(report[1], StepDeathSignal);
      if (getppid() != parent) _exit(1);
    }
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    execv(args[0], args.data());
    child_fails(report[1], StepExec);
  }
  const int fork_error = errno;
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
  wait_for(pid);
  if (failure.step == StepNamespace)
    return {-1, std::string("PostgreSQL does not run as root, and no user namespace could be made to run it in: ") +
                    std::strerror(failure.error)};
  return {-1, std::string("Could not start ") + argv[0] + ": " + std::strerror(failure.error)};
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace velmorine::drivers::pglite
