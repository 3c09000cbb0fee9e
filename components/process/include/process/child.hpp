// One child process, started without a shell in a process group of its own,
// with standard output and standard error on pipes. `watch` follows it on the
// calling thread until it has exited and both pipes have ended, or until it
// is killed (with its whole group) on a stop request, a deadline or the
// observer's say. Secrets reach a child only through `environment`, never its
// command line, and nothing here writes them anywhere.
#pragma once

#include <runtime/result.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace velmorine::process {

struct Command {
  std::string program;  // looked up in PATH unless it holds a slash
  std::vector<std::string> args;
  // Added to (or replacing in) the application's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // A dump tool must never wait for input; an "exec:" command may read the
  // application's own.
  enum class Input { Null, Inherit } input = Input::Null;
};

// A stop request from any thread or task: an eventfd, so a request after the
// watch has gone raises no SIGPIPE. Raising it twice is raising it once.
class Stopper {
 public:
  Stopper();
  Stopper(const Stopper&) = delete;
  Stopper& operator=(const Stopper&) = delete;
  ~Stopper();
  bool valid() const { return fd_ >= 0; }
  void stop() const;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

enum class Stream { Stdout, Stderr };

// What the observer wants after reading a stream.
enum class Flow {
  Continue,  // read again when more is there
  Close,     // the stream is done (its end, or a failure already reported)
  Kill,      // kill the child and its group; once the child has exited by
             // itself, kill only what it started and close the stream
};

// Called on the watching thread. The pipes are non-blocking: `ready` reads
// what is there (read_some, or splice) and says how to go on.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual Flow ready(Stream stream, int fd) = 0;
  // The runner closed the stream: after Close, at a kill or at the deadline.
  virtual void closed(Stream) {}
};

struct Ending {
  enum class Kind {
    Exited,    // by itself; both pipes have ended
    Killed,    // on a stop request or the observer's Kill while it ran
    TimedOut,  // the deadline passed; killed with its group
    Failed,    // watching failed (`error`): killed with its group, or its exit status was lost
  } kind = Kind::Failed;
  int code = 0;    // Exited: the exit code, 128 + the signal for a signalled end
  int signal = 0;  // Exited: the signal that ended it, 0 for a normal exit
  int error = 0;  // Failed: the errno
};

class Child {
 public:
  // The errno of a child that could not be started.
  static Result<Child, int> start(const Command& command);

  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();  // a child not yet reaped is killed with its group and reaped

  pid_t pid() const { return pid_; }

  // After a kill only what is already in standard error is read, so a
  // process outside the group that holds the pipe cannot keep this waiting.
  Ending watch(Observer& observer, const Stopper* stopper = nullptr,
               std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

 private:
  Child(pid_t pid, int pidfd, int out, int err);
  void close_stream(Stream s, Observer& observer);
  void kill_group();
  bool reap(bool block, int& status, int& error);
  void drain_stderr(Observer& observer);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int out_ = -1, err_ = -1;
  bool reaped_ = false, killed_ = false;
};

// One non-blocking read: bytes (> 0), 0 at the end of the stream, -errno on a
// failure; -EAGAIN when nothing is there yet.
long read_some(int fd, char* buffer, std::size_t size);

}  // namespace velmorine::process
