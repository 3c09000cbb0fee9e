// How the engines that speak HTTP describe a failure of their HTTP client:
// "kind={}, cause={}, url={}" (or without the URL), the cause being the
// innermost error of the chain, cut to 200 characters and "...".
#pragma once

#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::http {

enum class HttpFailureClass : std::uint8_t { Builder, Request, Redirect, Status, Body, Decode, Other };

// One error of a failure's chain of causes, outermost first.
struct HttpCause {
  std::string text;
  bool timeout = false;  // the client's time-out, or an OS I/O error "timed out"
  bool connect = false;  // the client could not establish the connection
};

struct HttpFailure {
  HttpFailureClass classification = HttpFailureClass::Other;
  std::string text;                    // the failure's own text
  std::vector<HttpCause> causes;       // may be empty
  std::optional<std::uint16_t> status; // for a status failure
  std::optional<std::string> url;
  bool cancelled = false;              // the awaiting task gave the request up
  bool body_too_large = false;         // the body passed the request's limit
  bool file_error = false;             // the request's or the response's body file failed
  int os_errno = 0;                    // the system's error behind a transport failure, when known
  // Decided where the failure is made: from libcurl's code, the status, or
  // the reader of the body. Unclassified for the client's own refusals
  // (a URL it cannot send, a cancelled request, a body past its limit).
  runtime::FailureCause classified = runtime::FailureCause::Unclassified;

  runtime::FailureCause cause() const { return classified; }
};

// What a status of 400 and above says: the credentials were refused (401,
// 403, 407), or the server refused the request.
runtime::FailureCause status_cause(std::uint16_t status);

std::string describe_http_error(const HttpFailure& failure);

// A reply body that is not the document expected: kind "decode", the
// reader's message as the innermost cause.
HttpFailure decode_failure(std::string reader_message, std::optional<std::string> url = std::nullopt);

// "more than {limit} bytes of replies": what an HTTP engine says after
// "Result too large: " when a statement's replies pass its byte bound.
std::string too_many_reply_bytes_text(std::size_t limit);

// "404 Not Found"; "<unknown status code>" in place of an unknown phrase.
std::string status_with_reason(std::uint16_t code);
// The standard reason phrase, empty when the code has none.
std::string_view reason_phrase(std::uint16_t code);

}  // namespace velmorine::http
