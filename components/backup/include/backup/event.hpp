// One event of a running backup, as the process runner reports it and as the
// backup page receives it under "backup-task-<id>".
#pragma once

#include <cstdint>
#include <string>

namespace velmorine::backup {

struct BackupEvent {
  enum class Kind : std::uint8_t { Stdout, StdoutCompleted, Stderr, Exit, ExitWithKill, IoError };
  Kind kind = Kind::Stdout;
  std::uint64_t bytes = 0;  // Stdout: bytes of standard output written so far
  std::int32_t code = 0;    // Exit: the tool's exit code
  std::string text;         // Stderr: one line, its line break kept; IoError: the error

  static BackupEvent stdout_total(std::uint64_t total) { return {Kind::Stdout, total, 0, {}}; }
  static BackupEvent completed() { return {Kind::StdoutCompleted, 0, 0, {}}; }
  static BackupEvent stderr_line(std::string line) { return {Kind::Stderr, 0, 0, std::move(line)}; }
  static BackupEvent exit(std::int32_t code) { return {Kind::Exit, 0, code, {}}; }
  static BackupEvent exit_with_kill() { return {Kind::ExitWithKill, 0, 0, {}}; }
  static BackupEvent io_error(std::string text) { return {Kind::IoError, 0, 0, std::move(text)}; }

  bool operator==(const BackupEvent&) const = default;
};

// "stdout", "stdoutcompleted", "stderr", "exit", "exitwithkill", "ioerror".
const char* wire_name(BackupEvent::Kind kind);

// {"type":"stdout","value":1048576}, {"type":"stdoutcompleted"}, ... (no blanks).
std::string backup_event_payload(const BackupEvent& event);

// "backup-task-" and the id in decimal.
std::string backup_event_name(std::uint32_t id);

}  // namespace velmorine::backup
