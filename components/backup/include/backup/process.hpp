// Runs the dump tool of one backup as a child process and reports what
// happens to it as BackupEvents.
//
// The tool's standard output goes into a new file "<path>.partial" beside the
// backup file (created exclusively, never through a link; when that name is
// taken, "<path>.<random>.partial"); only when the tool has exited with 0,
// the dump passed its check and the data is flushed and on disk (fsync) is
// the partial file renamed over the backup file, and only then is
// StdoutCompleted sent. A tool that fails, is cancelled, whose dump fails its
// check, or whose output cannot be written leaves the previous backup
// untouched and its partial file removed. The partial file is created,
// renamed and removed through the folder's descriptor, so a folder renamed
// during the run still receives the backup; the backup is readable by its
// owner only (0600, or the replaced file's mode when that is tighter).
//
// Standard error is read line by line and decoded lossily (invalid UTF-8
// becomes U+FFFD), so a tool's message in another encoding never stops the
// draining of its pipe; a line longer than stderr_line_cap bytes arrives in
// pieces of at most that size.
#pragma once

#include <backup/dump_check.hpp>
#include <backup/event.hpp>
#include <runtime/channel.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmorine::backup {

// A dump that is looked at passes through a buffer of this size.
inline constexpr std::size_t stdout_chunk_size = 32768;
// At most this much standard output is moved into the file per round, and
// each round sends one Stdout event; a round that found little waits this
// long before the next, so the tool's small writes gather in the pipe.
inline constexpr std::size_t stdout_round_max = std::size_t{1} << 20;
inline constexpr long stdout_gather_ns = 1'000'000;
inline constexpr std::size_t stderr_line_cap = 8192;

struct BackupCommand {
  std::string program;  // looked up in PATH unless it holds a slash
  std::vector<std::string> args;
  // Added to (or replacing in) the application's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // What fails a dump although the tool exited with 0.
  DumpCheck check;
};

// Asks the runner to kill the tool (with its process group). Copies share one
// request; when the last copy is released while the tool runs, the tool is
// killed too. A request after the tool has ended does nothing.
class KillSender {
 public:
  struct State;
  KillSender() = default;
  explicit KillSender(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void send() const;

 private:
  std::shared_ptr<State> state_;
};

using BackupEvents = std::shared_ptr<runtime::Channel<BackupEvent>>;

struct BackupProcess {
  BackupEvents events;  // closed after the last event of the run
  KillSender kill;
};

// "<home>/rest" for "~" and "~/rest"; every other path unchanged.
std::string expand_home(const std::string& path);

// The backup file's path with "~" expanded, once it names a file in a folder
// that exists; otherwise the text that says which path is wrong, before any
// tool has started.
Result<std::string, std::string> backup_file_path(const std::string& path);

// Starts the tool (standard input from /dev/null, its own process group) and
// returns at once; a thread of the run's own copies the output and watches
// the tool until both pipes have ended and the tool has exited. A tool that
// cannot be started gives "Failed to run command: " and the error.
Result<BackupProcess, std::string> run_backup_process(BackupCommand command, std::string path);

}  // namespace velmorine::backup
