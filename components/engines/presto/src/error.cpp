#include <engines/presto/error.hpp>

namespace velmorine::engines::presto {

StatementError StatementError::too_many_rows(std::size_t limit) {
  return {Kind::ResultTooLarge, {}, "more than " + std::to_string(limit) + " rows", 0, 0, {}};
}

StatementError StatementError::too_many_bytes(std::size_t limit) {
  return {Kind::ResultTooLarge, {}, "more than " + std::to_string(limit) + " bytes of replies", 0, 0, {}};
}

std::string StatementError::message() const {
  switch (kind) {
    case Kind::Request: return "HTTP: " + http::describe_http_error(failure);
    case Kind::Url: return "URL error: " + text;
    case Kind::InvalidHeaderValue: return "Invalid header value: " + text;
    case Kind::Http:
      return text.empty() ? "HTTP Status: " + http::status_with_reason(status)
                          : "HTTP Status: " + http::status_with_reason(status) + ", Body: " + text;
    case Kind::RetriesExhausted:
      return "Request failed after " + std::to_string(retries) + " retries. Status: " + http::status_with_reason(status);
    case Kind::Query: return query ? query->text() : std::string();
    case Kind::Base64: return "Base64 decode error: " + text;
    case Kind::ForeignNextUri:
      return "Refused the next page at " + text + ": it is not on the statement URL's origin";
    case Kind::ResultTooLarge: return "Result too large: " + text;
  }
  return {};
}

}  // namespace velmorine::engines::presto
