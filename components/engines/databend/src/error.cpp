/*
 * Words the failures of the Databend client for display, sorts them into causes for the callers,
 * and decodes a reply's body. The kind of an error decides which of its other fields are read.
 */
#include <engines/databend/error.hpp>

namespace velmorine::engines::databend {

std::string DatabendError::text() const {
  // A missing detail and an empty one look the same: code 1 with message "bad" gives "Code: 1,
  // Message: bad".
  std::string out = "Code: " + std::to_string(code) + ", Message: " + message;
  if (detail && !detail->empty()) out += ", Detail: " + *detail;
  return out;
}

std::string DatabendClientError::message() const {
  switch (kind) {
    case Kind::Http: return "HTTP: " + http::describe_http_error(failure);
    case Kind::Url: return "URL error: " + text;
    case Kind::HttpStatus:
      return text.empty() ? "HTTP Status: " + http::status_with_reason(status)
                          : "HTTP Status: " + http::status_with_reason(status) + ", Body: " + text;
    case Kind::Server: return server ? server->text() : std::string();
    case Kind::ParseInt: return "Parse int: " + text;
    case Kind::ParseFloat: return "Parse float: " + text;
    case Kind::ParseBytes: return "Parse bytes: " + text;
    case Kind::ResultTooLarge: return "Result too large: " + text;
    case Kind::StatementTimeout: return "Statement timed out: " + text;
  }
  // Reached only by a value outside the enumerators; a new kind needs a case here and in cause().
  return {};
}

// Fails with plain text, since the caller in query.cpp adds the URL and makes the client error
// itself.
Result<QueryResponse, std::string> parse_query_response(std::string_view body) {
  auto read = json::from_json<QueryResponse>(body);
  if (!read) return fail(read.error().message());
  return std::move(*read);
}

runtime::FailureCause DatabendClientError::cause() const {
  using runtime::FailureCause;
  switch (kind) {
    case Kind::Http: return failure.cause();
    case Kind::HttpStatus: return http::status_cause(status);
    case Kind::Server: return FailureCause::ServerRefusal;
    case Kind::ParseInt:
    case Kind::ParseFloat:
    // A cell that does not read as its column's declared type counts as the server breaking the
    // protocol, not as a refusal.
    case Kind::ParseBytes: return FailureCause::Protocol;
    case Kind::StatementTimeout: return FailureCause::Timeout;
    case Kind::Url:
    case Kind::ResultTooLarge: return FailureCause::Unclassified;
  }
  return FailureCause::Unclassified;
}

}  // namespace velmorine::engines::databend
