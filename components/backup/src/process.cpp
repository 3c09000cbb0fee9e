#include <backup/process.hpp>

#include <backup/io_error.hpp>
#include <process/child.hpp>
#include <runtime/hex.hpp>
#include <runtime/ids.hpp>
#include <runtime/utf8.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmorine::backup {

namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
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

}  // namespace

struct KillSender::State {
  std::shared_ptr<process::Stopper> stopper;
  // The last sender gone while the tool runs ends the tool as well.
  ~State() {
    if (stopper) stopper->stop();
  }
};

void KillSender::send() const {
  if (state_) state_->stopper->stop();
}

namespace {

std::optional<std::string> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir);
  return std::nullopt;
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
  runtime::append_hex(name, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  return name + ".partial";
}

// The folder part and the name part of a path ("." for a bare name; the name
// is empty for a path ending in a slash).
std::pair<std::string, std::string> split_path(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A backup holds what the database holds, passwords included: it is readable
// by its owner only, and never by more than the file it replaces was.
mode_t backup_mode(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0600;
  return 0600;
}

// A new file only: an existing file or link of that name is never opened,
// so nothing outside the backup can be truncated or written through it.
int create_new(int dir, const std::string& name, mode_t mode) {
  int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  // The process's umask may only take bits away; this makes sure of the rest.
  if (fd >= 0) ::fchmod(fd, mode);
  return fd;
}

// Everything one run owns, on its own thread: the observer of the tool's
// two streams, which writes standard output into the partial file and turns
// standard error into lines.
class Run final : public process::Observer {
 public:
  Run(process::Child child, std::string path, BackupEvents events, std::shared_ptr<process::Stopper> stopper,
      DumpCheck check)
      : child_(std::move(child)),
        check_(check),
        path_(std::move(path)),
        name_(split_path(path_).second),
        partial_(split_path(partial_path(path_)).second),
        events_(std::move(events)),
        stopper_(std::move(stopper)),
        scanner_(check),
        // Only a dump that is looked at has to pass through this process.
        scan_(check.error_lines_fail || check.frame_only_is_empty) {}

  void operator()() {
    process::Ending end = child_.watch(*this, stopper_.get());
    using K = process::Ending::Kind;
    if (end.kind == K::Killed) {
      killed_ = true;
      // Nothing more is written after a kill: the partial file goes before
      // the page hears of the end.
      if (file_.open()) {
        file_.reset();
        ::unlinkat(dir_.fd, partial_.c_str(), 0);
      }
      send(BackupEvent::exit_with_kill());
    } else if (end.kind == K::Failed) {
      failed_ = true;
      send(BackupEvent::io_error(os_error_text(end.error)));
    } else {
      // A tool ended by a signal is reported the way shells do: 128 +
      // signal. The exit is sent once its pipes are drained, so no output
      // event of the tool can follow it.
      exit_code_ = end.code;
      send(BackupEvent::exit(exit_code_));
    }
    finish();
    events_->close();
  }

  process::Flow ready(process::Stream stream, int fd) override {
    return stream == process::Stream::Stdout ? read_stdout(fd) : read_stderr(fd);
  }

  void closed(process::Stream stream) override {
    if (stream == process::Stream::Stderr && !line_.empty()) {
      emit_line(line_);
      line_.clear();
    }
  }

 private:
  void send(BackupEvent e) { events_->send(std::move(e)); }

  process::Flow output_failed(int error) {
    send(BackupEvent::io_error(os_error_text(error)));
    failed_ = true;
    // What the tool still writes would be thrown away with the partial file.
    return process::Flow::Kill;
  }

  // The folder is opened once, with the file: the partial file is written,
  // renamed and removed through it, so a folder renamed while the tool runs
  // still gets its backup and keeps no partial file.
  bool open_file() {
    if (name_.empty()) {
      errno = path_.empty() ? ENOENT : EISDIR;
      return false;
    }
    dir_.fd = ::open(split_path(path_).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!dir_.open()) return false;
    const mode_t mode = backup_mode(dir_.fd, name_);
    file_.fd = create_new(dir_.fd, partial_, mode);
    if (!file_.open() && errno == EEXIST) {
      partial_ = split_path(other_partial_path(path_)).second;
      file_.fd = create_new(dir_.fd, partial_, mode);
    }
    return file_.open();
  }

  // Moves what the pipe holds, up to one round, into the file: straight from
  // pipe to file (splice) when nobody has to look at the dump, through the
  // chunk buffer when the dump is checked. One Stdout event per round.
  process::Flow read_stdout(int fd) {
    std::size_t moved = 0;
    bool ended = false;
    while (moved < stdout_round_max) {
      long n;
      if (!scan_ && file_.open() && !no_splice_) {
        n = splice_some(fd);
        if (n == -EINVAL) {  // a file system that takes no splice
          no_splice_ = true;
          continue;
        }
      } else {
        n = process::read_some(fd, chunk_, sizeof chunk_);
        if (n > 0 && !file_.open() && !open_file()) return output_failed(errno);
        if (n > 0) {
          int error = 0;
          if (!write_all(file_.fd, chunk_, static_cast<std::size_t>(n), error)) return output_failed(error);
          if (scan_) {
            if (auto line = scanner_.feed(std::string_view(chunk_, static_cast<std::size_t>(n))))
              dump_error(std::move(*line));
          }
        }
      }
      if (n == -EAGAIN) break;
      if (n < 0) {
        report_total(moved);
        return output_failed(static_cast<int>(-n));
      }
      if (n == 0) {
        ended = true;
        break;
      }
      moved += static_cast<std::size_t>(n);
    }
    report_total(moved);
    if (ended) {
      if (auto error = scanner_.finish()) dump_error(std::move(*error));
      return process::Flow::Close;
    }
    // A short round means the tool writes slower than this copies: a pause
    // lets its next writes gather in the pipe, so each round (and each
    // event the page receives) carries more than one write of the tool.
    if (pipe_size_ == 0) pipe_size_ = std::max(0, ::fcntl(fd, F_GETPIPE_SZ));
    if (moved < stdout_round_max / 4 && static_cast<std::size_t>(pipe_size_) >= stdout_round_max) {
      timespec pause{0, stdout_gather_ns};
      ::nanosleep(&pause, nullptr);
    }
    return process::Flow::Continue;
  }

  long splice_some(int fd) {
    for (;;) {
      ssize_t n = ::splice(fd, nullptr, file_.fd, nullptr, stdout_round_max, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
      if (n >= 0) return static_cast<long>(n);
      if (errno == EINTR) continue;
      return -errno;
    }
  }

  void report_total(std::size_t moved) {
    if (moved == 0) return;
    total_ += moved;
    send(BackupEvent::stdout_total(total_));
    start_writeback();
  }

  // The file is put on disk before the run completes; starting the write-out
  // of each finished stretch while the tool still dumps leaves the final
  // fsync only the tail to wait for. Nothing waits here: a refusal (a file
  // system without it) only leaves more for the fsync.
  void start_writeback() {
    if (!file_.open() || total_ - written_back_ < writeback_stretch) return;
    const std::uint64_t end = total_ - total_ % writeback_stretch;
    ::sync_file_range(file_.fd, static_cast<off64_t>(written_back_), static_cast<off64_t>(end - written_back_),
                      SYNC_FILE_RANGE_WRITE);
    written_back_ = end;
  }

  // An error the tool wrote into the dump is its own message: the page shows
  // it as one, and the dump is not kept.
  void dump_error(std::string line) {
    rejected_ = true;
    send(BackupEvent::stderr_line(std::move(line) + "\n"));
  }

  void emit_line(std::string_view bytes) {
    send(BackupEvent::stderr_line(runtime::utf8_lossy(bytes)));
  }

  // Complete lines go out as they arrive; a line past the cap goes out in
  // pieces, cut where no UTF-8 sequence is split.
  void take_lines() {
    std::size_t start = 0;
    for (;;) {
      // A complete line longer than the cap is cut like an unfinished one:
      // a read can finish a line whose first part is still held here.
      auto lf = line_.find('\n', start);
      if (lf != std::string::npos && lf + 1 - start <= stderr_line_cap) {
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

  process::Flow read_stderr(int fd) {
    char buffer[stderr_line_cap];
    for (;;) {
      long n = process::read_some(fd, buffer, sizeof buffer);
      if (n == -EAGAIN) return process::Flow::Continue;
      if (n > 0) {
        line_.append(buffer, static_cast<std::size_t>(n));
        take_lines();
        continue;
      }
      if (n < 0) send(BackupEvent::io_error(os_error_text(static_cast<int>(-n))));
      return process::Flow::Close;  // the partial line goes out in closed()
    }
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
    if (good && ::renameat(dir_.fd, partial_.c_str(), dir_.fd, name_.c_str()) != 0) {
      send(BackupEvent::io_error(os_error_text(errno)));
      good = false;
    }
    if (!good) {
      ::unlinkat(dir_.fd, partial_.c_str(), 0);
      return;
    }
    ::fsync(dir_.fd);  // the rename itself on disk; a refusal leaves it to the file system
    send(BackupEvent::completed());
  }

  process::Child child_;
  DumpCheck check_;
  Fd dir_;   // the backup file's folder, once there is output
  Fd file_;  // the partial file in it
  std::string path_;
  std::string name_, partial_;  // names inside dir_
  BackupEvents events_;
  std::shared_ptr<process::Stopper> stopper_;
  DumpScanner scanner_;
  bool scan_;
  bool no_splice_ = false;
  int pipe_size_ = 0;
  bool killed_ = false, failed_ = false, rejected_ = false;
  int exit_code_ = -1;
  std::uint64_t total_ = 0;
  std::uint64_t written_back_ = 0;  // the write-out of the file up to here has been started
  static constexpr std::uint64_t writeback_stretch = std::uint64_t{8} << 20;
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
  auto stopper = std::make_shared<process::Stopper>();
  if (!stopper->valid()) return fail("Failed to run command: " + os_error_text(errno));
  process::Command tool{std::move(command.program), std::move(command.args), std::move(command.environment),
                        process::Command::Input::Null};
  auto child = process::Child::start(tool);
  if (!child) return fail("Failed to run command: " + os_error_text(child.error()));
  auto events = std::make_shared<runtime::Channel<BackupEvent>>();
  auto run = std::make_unique<Run>(std::move(*child), expand_home(path), events, stopper, command.check);
  std::thread([run = std::move(run)] { (*run)(); }).detach();
  auto state = std::make_shared<KillSender::State>();
  state->stopper = std::move(stopper);
  return BackupProcess{std::move(events), KillSender(std::move(state))};
}

}  // namespace velmorine::backup
