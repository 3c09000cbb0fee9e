// Runs a command to its end and keeps both of its streams whole, bounded in
// time and size: past either bound (or on a stop request) the command is
// killed with its process group and reaped before this returns, so nothing
// started here outlives the call and endless output cannot exhaust memory.
#pragma once

#include <process/child.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velmorine::process {

struct Captured {
  enum class Status { Exited, TimedOut, Stopped, OutputTooLarge, Failed } status = Status::Failed;
  std::optional<std::int32_t> code;  // Exited: set when it exited normally
  std::string standard_output;       // cleared past the bound
  std::string standard_error;
};

// Blocks the calling thread (run it on the blocking pool).
Captured capture(const Command& command, std::chrono::milliseconds limit, std::size_t output_limit,
                 const Stopper* stopper = nullptr);

}  // namespace velmorine::process
