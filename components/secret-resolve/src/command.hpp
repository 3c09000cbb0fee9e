// Runs one shell command for an "exec:" reference and collects its output.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <runtime/asio.hpp>

namespace velmorine::secret_resolve::detail {

struct CommandOutcome {
  enum class Status { Exited, TimedOut, Cancelled, Failed, OutputTooLarge } status = Status::Failed;
  std::optional<std::int32_t> code;  // set when the shell exited normally
  std::string standard_output;
  std::string standard_error;
};

// Runs `/bin/sh -c command` through the process runner on the blocking
// pool, draining both pipes. When `limit` passes, the awaiting task is
// cancelled, or either stream passes `output_limit` bytes, the whole group is
// killed and reaped before this completes, so nothing started here outlives
// the call and a command that never stops writing cannot exhaust memory.
awaitable<CommandOutcome> run_shell_command(asio::thread_pool& pool, std::string command,
                                            std::chrono::milliseconds limit, std::size_t output_limit);

}  // namespace velmorine::secret_resolve::detail
