/*
 * Starts a process with its output on two pipes and follows it with a poll loop until it is reaped
 * and both pipes have ended. start prepares the pipes, signals, group and environment, and hands
 * the read ends to a Child. watch passes readable streams to the observer and leaves early through
 * one kill path. A descriptor of -1 means closed, and reaped_ records that the process has been
 * waited for; the loop, the kill path and the destructor all rely on both.
 */
#include <process/child.hpp>

#include <cerrno>
#include <csignal>
#include <set>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmorine::process {

namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd (an old kernel) the exit is looked for this often.
constexpr int exit_poll_ms = 50;

// Resetting to -1 makes a second call do nothing. Otherwise it could close an unrelated descriptor
// that had been given the same number.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& additions) {
  std::set<std::string, std::less<>> replaced;
  for (const auto& [name, value] : additions) replaced.insert(name);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    // An inherited entry is dropped when an addition has the same name, so the child does not see
    // both values. An entry without '=' counts as a name in full.
    if (replaced.count(entry.substr(0, entry.find('=')))) continue;
    env.emplace_back(entry);
  }
  for (const auto& [name, value] : additions) env.push_back(name + "=" + value);
  return env;
}

}  // namespace

Stopper::Stopper() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Stopper::~Stopper() { close_fd(fd_); }

// Nothing here reads the eventfd back, so it stays readable and a watch that begins after the
// request still sees it. The result of the write can be ignored: it would fail on a full counter,
// which is readable already.
void Stopper::stop() const {
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}

long read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    // The error comes back negated, which leaves 0 free to mean the end of the stream.
    if (errno != EINTR) return -errno;
  }
}

Result<Child, int> Child::start(const Command& command) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of this child and of others started meanwhile;
  // a stray write end would hold back the end of the stream. The copies made by dup2 below lack
  // the flag and survive the exec.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(errno);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    // Saved first because the close calls may overwrite errno.
    int e = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return fail(e);
  }
  // A larger pipe lets the child write on while the runner is busy with a
  // chunk (at most the system's pipe-max-size; a refusal keeps the default).
  ::fcntl(out_pipe[0], F_SETPIPE_SZ, 1 << 20);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (command.input == Command::Input::Null)
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  // A group of its own, so a kill ends everything the child started.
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

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // envp only points into these strings, so env must stay alive and unchanged until the spawn has
  // returned.
  auto env = child_environment(command.environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so rc is what gets reported below.
  int rc = ::posix_spawnp(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data());
  // The parent's write ends are closed as well, whether or not the spawn worked. One left open
  // would keep its pipe from ever reporting the end.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return fail(rc);
  }
  ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
  // On failure this is -1, and watch then looks for the exit at intervals. The child has not been
  // reaped yet, so the pid cannot have passed to another process.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return Child(pid, pidfd, out_pipe[0], err_pipe[0]);
}

Child::Child(pid_t pid, int pidfd, int out, int err) : pid_(pid), pidfd_(pidfd), out_(out), err_(err) {}

// The source is left with pid -1 and closed descriptors, so its destructor neither kills nor
// closes what has moved here.
Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      pidfd_(std::exchange(o.pidfd_, -1)),
      out_(std::exchange(o.out_, -1)),
      err_(std::exchange(o.err_, -1)),
      reaped_(o.reaped_),
      killed_(o.killed_) {}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    // The kill comes first, since the blocking reap would otherwise last as long as the child
    // chose to run.
    kill_group();
    int status, error;
    reap(true, status, error);
  }
  close_fd(out_);
  close_fd(err_);
  close_fd(pidfd_);
}

void Child::kill_group() {
  // After the leader is reaped its group lives on while a member does, and
  // the kernel hands out no new process with that id meanwhile.
  ::kill(-pid_, SIGKILL);
  killed_ = true;
}

bool Child::reap(bool block, int& status, int& error) {
  pid_t r;
  do r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0) return false;  // still running
  // A failed waitpid also counts as reaped: asking again would bring no status, and watch would
  // not finish. The errno goes to the caller instead.
  reaped_ = true;
  error = r < 0 ? errno : 0;
  return true;
}

void Child::close_stream(Stream s, Observer& observer) {
  int& fd = s == Stream::Stdout ? out_ : err_;
  // The guard makes closed() reach the observer at most once per stream, however many paths end
  // here.
  if (fd < 0) return;
  close_fd(fd);
  observer.closed(s);
}

void Child::drain_stderr(Observer& observer) {
  while (err_ >= 0) {
    pollfd p{err_, POLLIN, 0};
    // The zero timeout takes only what is already in the pipe and never waits for a writer that
    // survived the kill.
    if (::poll(&p, 1, 0) <= 0 || p.revents == 0) break;
    if (observer.ready(Stream::Stderr, err_) != Flow::Continue) break;
  }
  close_stream(Stream::Stderr, observer);
}

Ending Child::watch(Observer& observer, const Stopper* stopper, std::optional<Clock::time_point> deadline) {
  int status = 0, wait_error = 0;
  // The shared way out for every early end. The group is killed before the blocking reap. Standard
  // error is read once more only for Killed, so that last messages reach the observer; the close
  // after it then finds nothing left to do.
  auto killed = [&](Ending::Kind kind) {
    if (!reaped_) {
      kill_group();
      reap(true, status, wait_error);
    } else {
      kill_group();  // the leader is gone, but its group may hold the pipes
    }
    close_stream(Stream::Stdout, observer);
    if (kind == Ending::Kind::Killed) drain_stderr(observer);
    close_stream(Stream::Stderr, observer);
    Ending e;
    e.kind = kind;
    return e;
  };

  // The child's exit alone does not end the loop: something it started may still hold a pipe and
  // write to it.
  while (!reaped_ || out_ >= 0 || err_ >= 0) {
    pollfd fds[4];
    int count = 0, out_at = -1, err_at = -1, stop_at = -1, exit_at = -1;
    if (out_ >= 0) { out_at = count; fds[count++] = {out_, POLLIN, 0}; }
    if (err_ >= 0) { err_at = count; fds[count++] = {err_, POLLIN, 0}; }
    // Once the child has exited by itself a stop request is not looked at:
    // its end stands, and only the pipes are still drained.
    if (stopper && stopper->valid() && !reaped_) { stop_at = count; fds[count++] = {stopper->fd(), POLLIN, 0}; }
    if (!reaped_ && pidfd_ >= 0) { exit_at = count; fds[count++] = {pidfd_, POLLIN, 0}; }
    int timeout = -1;
    // Without a pidfd the poll wakes every 50 ms, or sooner if the deadline is nearer: 20 ms left
    // gives 20, 300 ms left gives 50. Rounding up turns 0.4 ms into 1, as a timeout of 0 would
    // make the loop spin until the deadline.
    if (!reaped_ && pidfd_ < 0) timeout = exit_poll_ms;
    if (deadline) {
      auto now = Clock::now();
      if (now >= *deadline) return killed(Ending::Kind::TimedOut);
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
      if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
    }
    int n = ::poll(fds, static_cast<nfds_t>(count), timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      Ending e = killed(Ending::Kind::Failed);
      e.error = errno;
      return e;
    }
    // The stop request is checked before the exit, so it wins when both show up in the same round.
    if (stop_at >= 0 && fds[stop_at].revents) return killed(Ending::Kind::Killed);
    // With a pidfd this runs only once the exit is signalled. Without one it runs after each
    // wake-up and does not block if the child is still running.
    if (!reaped_ && (exit_at < 0 || fds[exit_at].revents)) reap(false, status, wait_error);
    for (auto [s, at] : {std::pair{Stream::Stdout, out_at}, std::pair{Stream::Stderr, err_at}}) {
      int fd = s == Stream::Stdout ? out_ : err_;
      // Any event counts, not just POLLIN: a pipe whose writers are gone may report only a
      // hang-up, and the observer has to read it to see the end.
      if (at < 0 || fd < 0 || fds[at].revents == 0) continue;
      Flow f = observer.ready(s, fd);
      if (f == Flow::Kill && !reaped_) return killed(Ending::Kind::Killed);
      if (f == Flow::Kill) kill_group();  // it had ended; what it started has not
      if (f != Flow::Continue) close_stream(s, observer);
    }
  }
  Ending e;
  // The wait failed, so status holds no exit to decode.
  if (wait_error != 0) {
    e.kind = Ending::Kind::Failed;
    e.error = wait_error;
    return e;
  }
  e.kind = Ending::Kind::Exited;
  if (WIFEXITED(status)) {
    e.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    e.signal = WTERMSIG(status);
    // Follows the shell's convention: SIGKILL, signal 9, gives 137.
    e.code = 128 + e.signal;
  }
  return e;
}

}  // namespace velmorine::process
