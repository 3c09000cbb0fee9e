// An I/O failure of a stream, with the text a user sees. The text is the
// operating system's own unless the failure has a fixed wording ("early eof",
// "write zero", "could not resolve to any address").
#pragma once

#include <string>
#include <system_error>

namespace velmorine::net {

struct IoError {
  std::error_code code;
  std::string text;

  static IoError from(std::error_code ec) { return IoError{ec, ec.message()}; }
  static IoError with_text(std::error_code ec, std::string text) { return IoError{ec, std::move(text)}; }
  const std::string& message() const { return text; }
};

}  // namespace velmorine::net
