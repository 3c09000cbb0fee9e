// An I/O failure of a stream, with the text a user sees. The text is the
// operating system's own unless the failure has a fixed wording ("early eof",
// "write zero", "could not resolve to any address").
#pragma once

#include <runtime/failure_cause.hpp>

#include <string>
#include <system_error>

namespace velmorine::net {

struct IoError {
  std::error_code code;
  std::string text;

  static IoError from(std::error_code ec) { return IoError{ec, ec.message()}; }
  static IoError with_text(std::error_code ec, std::string text) { return IoError{ec, std::move(text)}; }
  const std::string& message() const { return text; }
  // Only connecting fails with an `IoError`.
  runtime::FailureCause cause() const {
    return code == std::errc::timed_out ? runtime::FailureCause::Timeout : runtime::FailureCause::Network;
  }
};

}  // namespace velmorine::net
