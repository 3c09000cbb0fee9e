#include <engines/clickhouse/error.hpp>

namespace velmorine::engines::clickhouse {

std::string ClickHouseError::message() const {
  switch (kind) {
    case Kind::Http: return "HTTP: " + http::describe_http_error(failure);
    case Kind::Url: return "URL error: " + text;
    case Kind::InvalidHeaderValue: return "Invalid Header Value";
    case Kind::Response: return "Error: " + text;
    case Kind::MissingContentType: return "HTTP response is missing 'Content-Type' header";
    case Kind::InvalidContentType: return "Invalid 'Content-Type' header: " + text;
    case Kind::ResultTooLarge: return "Result too large: " + text;
  }
  return {};
}

namespace {

// The server's codes for a user it does not let in: unknown user (192), wrong
// password (193), password required (194), authentication failed (516).
// Servers of some versions answer them with the code as the HTTP status.
bool refuses_login(std::uint16_t status, std::string_view text) {
  if (status == 516 || http::status_cause(status) == runtime::FailureCause::Login) return true;
  for (std::string_view code : {"Code: 192.", "Code: 193.", "Code: 194.", "Code: 516."})
    if (text.starts_with(code)) return true;
  return false;
}

}  // namespace

runtime::FailureCause ClickHouseError::cause() const {
  using runtime::FailureCause;
  switch (kind) {
    case Kind::Http: return failure.cause();
    case Kind::Response: return refuses_login(status, text) ? FailureCause::Login : FailureCause::ServerRefusal;
    case Kind::MissingContentType:
    case Kind::InvalidContentType: return FailureCause::Protocol;
    case Kind::Url:
    case Kind::InvalidHeaderValue:
    case Kind::ResultTooLarge: return FailureCause::Unclassified;
  }
  return FailureCause::Unclassified;
}

}  // namespace velmorine::engines::clickhouse
