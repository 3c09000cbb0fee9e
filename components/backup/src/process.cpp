#include <backup/process.hpp>

#include <backup/io_error.hpp>
#include <runtime/ids.hpp>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmorine::backup {

namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int reset() {
    int rc = 0;
    if (fd >= 0) rc = ::close(fd);
    fd = -1;
    return rc;
  }
  bool open() const { return fd >= 0; }
};

// The wake-up of a kill request: an eventfd, which never raises SIGPIPE when
// the runner has already gone.
struct KillSignal {
  Fd fd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  void raise() const {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd.fd, &one, sizeof one);
  }
};

}  // namespace

struct KillSender::State {
  std::shared_ptr<KillSignal> signal;
  // The last sender gone while the tool runs ends the tool as well.
  ~State() {
    if (signal) signal->raise();
  }
};

void KillSender::send() const {
  if (state_) state_->signal->raise();
}

namespace {

std::optional<std::string> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir);
  return std::nullopt;
}

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& additions) {
  std::set<std::string, std::less<>> replaced;
  for (const auto& [name, value] : additions) replaced.insert(name);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (replaced.count(entry.substr(0, eq))) continue;
    env.emplace_back(entry);
  }
  for (const auto& [name, value] : additions) env.push_back(name + "=" + value);
  return env;
}

struct Spawned {
  pid_t pid = -1;
  Fd out, err;
};

Result<Spawned, int> spawn_tool(const BackupCommand& command) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(errno);
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  // A larger pipe lets the tool write on while a chunk is being written to
  // disk (at most the system's pipe-max-size; a refusal keeps the default).
  ::fcntl(out_read.fd, F_SETPIPE_SZ, 1 << 20);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(errno);
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The tool never reads the application's own input (a prompt would hang
  // the backup, and velmorine-ipc's input is its command stream).
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_write.fd, STDERR_FILENO);
  // A process group of its own, so a cancel ends everything the tool started.
  posix_spawnattr_setpgroup(&attr, 0);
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
  auto env = child_environment(command.environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, command.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(rc);
  return Spawned{pid, std::move(out_read), std::move(err_read)};
}

bool write_all(int fd, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Beside the backup file; a path that cannot name a file (empty, or ending
// in a slash) is kept as it is, so creating the file fails as it would.
std::string partial_path(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + ".partial";
}

// A random name beside the backup file, for when "<path>.partial" is taken
// (a run that is still going, or one that was stopped before it could clean
// up).
std::string other_partial_path(const std::string& path) {
  unsigned char bytes[8];
  runtime::random_bytes(bytes);
  std::string name = path + ".";
  for (unsigned char b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    name += hex;
  }
  return name + ".partial";
}

// A new file only: an existing file or link of that name is never opened,
// so nothing outside the backup can be truncated or written through it.
int create_new(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Everything one run owns, on its own thread.
class Run {
 public:
  Run(Spawned child, std::string path, BackupEvents events, std::shared_ptr<KillSignal> kill, DumpCheck check)
      : check_(check),
        pid_(child.pid),
        out_(std::move(child.out)),
        err_(std::move(child.err)),
        path_(std::move(path)),
        partial_(partial_path(path_)),
        events_(std::move(events)),
        kill_(std::move(kill)),
        scanner_(check) {
    pidfd_.fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }

  void operator()() {
    while (!exited_ || out_.open() || err_.open()) step();
    if (exit_code_ >= 0) send(BackupEvent::exit(exit_code_));
    finish();
    events_->close();
  }

 private:
  void send(BackupEvent e) { events_->send(std::move(e)); }

  void step() {
    pollfd fds[4];
    int count = 0;
    int out_at = -1, err_at = -1, kill_at = -1, exit_at = -1;
    if (out_.open()) { out_at = count; fds[count++] = {out_.fd, POLLIN, 0}; }
    if (err_.open()) { err_at = count; fds[count++] = {err_.fd, POLLIN, 0}; }
    if (!exited_) {
      kill_at = count;
      fds[count++] = {kill_->fd.fd, POLLIN, 0};
      if (pidfd_.open()) { exit_at = count; fds[count++] = {pidfd_.fd, POLLIN, 0}; }
    }
    // Without a pidfd the exit is looked for every 50 ms.
    int timeout = !exited_ && !pidfd_.open() ? 50 : -1;
    int n = ::poll(fds, static_cast<nfds_t>(count), timeout);
    if (n < 0) {
      if (errno == EINTR) return;
      // Polling itself failed: nothing more can be watched.
      send(BackupEvent::io_error(os_error_text(errno)));
      request_kill();
      wait_exit(true);
      out_.reset();
      err_.reset();
      return;
    }
    if (kill_at >= 0 && fds[kill_at].revents) request_kill();
    if (!exited_ && (exit_at < 0 || fds[exit_at].revents)) wait_exit(false);
    if (out_at >= 0 && out_.open() && fds[out_at].revents) read_stdout();
    if (err_at >= 0 && err_.open() && fds[err_at].revents) read_stderr();
  }

  void request_kill() {
    if (!exited_ && !killed_) {
      ::kill(-pid_, SIGKILL);
      killed_ = true;
    }
    // What the tool still writes would be thrown away with the partial file.
    out_.reset();
  }

  void wait_exit(bool block) {
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return;  // still running
    exited_ = true;
    if (r < 0) {
      send(BackupEvent::io_error(os_error_text(errno)));
      failed_ = true;
      return;
    }
    if (killed_) {
      // Nothing more is written after a kill: the partial file goes before
      // the page hears of the end.
      if (file_.open()) {
        file_.reset();
        ::unlink(partial_.c_str());
      }
      drain_stderr_now();
      send(BackupEvent::exit_with_kill());
      return;
    }
    // A tool ended by a signal is reported the way shells do: 128 + signal.
    // The exit is sent once its pipes are drained, so no output event of the
    // tool can follow it.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void output_failed(int error) {
    send(BackupEvent::io_error(os_error_text(error)));
    failed_ = true;
    request_kill();
  }

  void read_stdout() {
    ssize_t n;
    do n = ::read(out_.fd, chunk_, sizeof chunk_);
    while (n < 0 && errno == EINTR);
    if (n < 0) return output_failed(errno);
    if (n == 0) {
      out_.reset();
      if (auto error = scanner_.finish()) dump_error(std::move(*error));
      return;
    }
    if (!file_.open()) {
      file_.fd = create_new(partial_);
      if (!file_.open() && errno == EEXIST && partial_ != path_) {
        partial_ = other_partial_path(path_);
        file_.fd = create_new(partial_);
      }
      if (!file_.open()) return output_failed(errno);
    }
    int error = 0;
    if (!write_all(file_.fd, chunk_, static_cast<std::size_t>(n), error)) return output_failed(error);
    total_ += static_cast<std::uint64_t>(n);
    send(BackupEvent::stdout_total(total_));
    if (check_.any()) {
      if (auto line = scanner_.feed(std::string_view(chunk_, static_cast<std::size_t>(n)))) dump_error(std::move(*line));
    }
  }

  // An error the tool wrote into the dump is its own message: the page shows
  // it as one, and the dump is not kept.
  void dump_error(std::string line) {
    rejected_ = true;
    send(BackupEvent::stderr_line(std::move(line) + "\n"));
  }

  void emit_line(std::string_view bytes) {
    if (check_.stderr_fails) rejected_ = true;
    send(BackupEvent::stderr_line(runtime::utf8_lossy(bytes)));
  }

  // Complete lines go out as they arrive; a line past the cap goes out in
  // pieces, cut where no UTF-8 sequence is split.
  void take_lines() {
    std::size_t start = 0;
    for (;;) {
      auto lf = line_.find('\n', start);
      if (lf != std::string::npos) {
        emit_line(std::string_view(line_).substr(start, lf + 1 - start));
        start = lf + 1;
        continue;
      }
      if (line_.size() - start < stderr_line_cap) break;
      std::size_t cut = start + stderr_line_cap;
      auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(line_[at]) & 0xC0) == 0x80; };
      for (int back = 0; back < 3 && continuation(cut); ++back) --cut;
      if (continuation(cut)) cut = start + stderr_line_cap;  // not UTF-8 there anyway
      emit_line(std::string_view(line_).substr(start, cut - start));
      start = cut;
    }
    line_.erase(0, start);
  }

  void read_stderr() {
    char buffer[stderr_line_cap];
    ssize_t n;
    do n = ::read(err_.fd, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
      line_.append(buffer, static_cast<std::size_t>(n));
      take_lines();
      return;
    }
    if (n < 0) send(BackupEvent::io_error(os_error_text(errno)));
    if (!line_.empty()) emit_line(line_);
    line_.clear();
    err_.reset();
  }

  // After a kill only what is already in the pipe is read, so a process
  // outside the tool's group that holds the pipe cannot keep the run alive.
  void drain_stderr_now() {
    if (!err_.open()) return;
    ::fcntl(err_.fd, F_SETFL, ::fcntl(err_.fd, F_GETFL) | O_NONBLOCK);
    for (;;) {
      char buffer[stderr_line_cap];
      ssize_t n = ::read(err_.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      line_.append(buffer, static_cast<std::size_t>(n));
      take_lines();
    }
    if (!line_.empty()) emit_line(line_);
    line_.clear();
    err_.reset();
  }

  void sync_folder() {
    auto slash = path_.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.open()) ::fsync(dir.fd);
  }

  // Why a dump whose tool exited with 0 is still not kept, if it is not.
  std::optional<std::string> dump_refusal() const {
    if (rejected_) return "the dump tool reported an error; the previous backup is kept";
    if (check_.frame_only_is_empty && !scanner_.has_content())
      return "the dump holds no table; the previous backup is kept";
    return std::nullopt;
  }

  void finish() {
    if (!file_.open()) return;  // no output: no file, the old one stays
    bool good = !failed_ && !killed_ && exit_code_ == 0;
    if (good) {
      if (auto refusal = dump_refusal()) {
        send(BackupEvent::io_error(custom_error_text("InvalidData", *refusal)));
        good = false;
      }
    }
    if (good && ::fsync(file_.fd) != 0) {
      send(BackupEvent::io_error(os_error_text(errno)));
      good = false;
    }
    if (file_.reset() != 0 && good) {
      send(BackupEvent::io_error(os_error_text(errno)));
      good = false;
    }
    if (good && ::rename(partial_.c_str(), path_.c_str()) != 0) {
      send(BackupEvent::io_error(os_error_text(errno)));
      good = false;
    }
    if (!good) {
      ::unlink(partial_.c_str());
      return;
    }
    sync_folder();
    send(BackupEvent::completed());
  }

  DumpCheck check_;
  pid_t pid_;
  Fd pidfd_;
  Fd out_, err_, file_;
  std::string path_, partial_;
  BackupEvents events_;
  std::shared_ptr<KillSignal> kill_;
  DumpScanner scanner_;
  bool exited_ = false, killed_ = false, failed_ = false, rejected_ = false;
  int exit_code_ = -1;
  std::uint64_t total_ = 0;
  std::string line_;
  char chunk_[stdout_chunk_size];
};

}  // namespace

std::string expand_home(const std::string& path) {
  if (path != "~" && path.rfind("~/", 0) != 0) return path;
  auto home = home_dir();
  if (!home || !runtime::valid_utf8(*home)) return path;
  return *home + path.substr(1);
}

Result<std::string, std::string> backup_file_path(const std::string& path) {
  std::string file = expand_home(path);
  if (file.empty()) return fail(std::string("No backup file was given"));
  struct stat st {};
  if (file.back() == '/' || (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return fail("'" + file + "' is a folder, not a file");
  auto slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return fail("The folder '" + folder + "' does not exist");
    return fail("The folder '" + folder + "' cannot be used: " + os_error_text(errno));
  }
  if (!S_ISDIR(st.st_mode)) return fail("'" + folder + "' is not a folder");
  return file;
}

Result<BackupProcess, std::string> run_backup_process(BackupCommand command, std::string path) {
  auto signal = std::make_shared<KillSignal>();
  if (!signal->fd.open()) return fail("Failed to run command: " + os_error_text(errno));
  auto child = spawn_tool(command);
  if (!child) return fail("Failed to run command: " + os_error_text(child.error()));
  auto events = std::make_shared<runtime::Channel<BackupEvent>>();
  auto run = std::make_unique<Run>(std::move(*child), expand_home(path), events, signal, command.check);
  std::thread([run = std::move(run)] { (*run)(); }).detach();
  auto state = std::make_shared<KillSender::State>();
  state->signal = std::move(signal);
  return BackupProcess{std::move(events), KillSender(std::move(state))};
}

}  // namespace velmorine::backup
