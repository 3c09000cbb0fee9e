// The client's one error value, with the text a user sees after "Error: ".
//
//   server error reply      "ResponseError: unknown command 'X'" (kind name, or the code itself)
//   error inside a pipeline "Pipeline failure: [(Index 1, error: ResponseError: ...)]"
//   reply of another shape  "Incompatible type - Not a Array response (value was ...)"
//   anything else           "<description> - <Kind>: <detail>" (Io, Parse, AuthenticationFailed, ...)
#pragma once

#include <resp/reply.hpp>
#include <runtime/failure_cause.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorine::resp {

enum class ErrorKind : std::uint8_t { Server, Pipeline, IncompatibleType, Io, Parse, AuthenticationFailed, Client, Resp3NotSupported };

struct RespError {
  ErrorKind kind = ErrorKind::Client;
  std::string text;
  // Decided where the error is made: by the server's code for its replies
  // (NOAUTH, WRONGPASS: Login), by the kind otherwise, and by the
  // circumstances for I/O (connecting, a time limit, the server hanging up).
  runtime::FailureCause classified = runtime::FailureCause::Unclassified;

  const std::string& message() const { return text; }
  runtime::FailureCause cause() const { return classified; }
  // The same error, with what its circumstances say instead of its kind.
  RespError because(runtime::FailureCause cause) && {
    classified = cause;
    return std::move(*this);
  }

  static RespError server(std::string_view line);
  static RespError pipeline(const std::vector<std::pair<std::size_t, std::string_view>>& failed);
  // "Incompatible type - {description}" and, when `value` is given, " (value was ...)".
  static RespError incompatible(std::string_view description, const Reply* value);
  static RespError other(ErrorKind kind, std::string_view description, std::string_view detail = {});
};

// The name the client gives an error code, or empty for a code it does not know.
std::string_view server_error_kind_name(std::string_view code);
// "ResponseError: message", "ResponseError", or "CODE: message".
std::string server_error_text(std::string_view line);
// A short structural rendering of a reply, for " (value was ...)".
std::string render_reply(const Reply& reply);

}  // namespace velmorine::resp
