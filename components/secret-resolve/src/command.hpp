// Runs one shell command for an "exec:" reference and collects its output.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <runtime/asio.hpp>

namespace velmorine::secret_resolve::detail {

struct CommandOutcome {
  enum class Status { Exited, TimedOut, Cancelled, Failed } status = Status::Failed;
  std::optional<std::int32_t> code;  // set when the shell exited normally
  std::string standard_output;
  std::string standard_error;
};

// Runs `/bin/sh -c command` in a process group of its own on the blocking
// pool, draining both pipes. When `limit` passes, or the awaiting task is
// cancelled, the whole group is killed and reaped before this completes, so
// nothing started here outlives the call.
awaitable<CommandOutcome> run_shell_command(asio::thread_pool& pool, std::string command,
                                            std::chrono::milliseconds limit);

}  // namespace velmorine::secret_resolve::detail
