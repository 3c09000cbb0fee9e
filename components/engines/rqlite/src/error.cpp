/*
 * Gives an rqlite failure its text and its cause, both chosen by `kind`: an HTTP failure asks
 * `failure` for both, a refused reply carries its own text and cause, and the other kinds are
 * Unclassified.
 */
#include <engines/rqlite/error.hpp>

namespace velmorine::engines::rqlite {

std::string RqliteError::message() const {
  switch (kind) {
    case Kind::Http: return "HTTP: " + http::describe_http_error(failure);
    case Kind::Url: return "URL error: " + text;
    case Kind::ResponseText: return "Response: " + text;
    case Kind::ResultTooLarge: return "Result too large: " + text;
  }
  return {};
}

runtime::FailureCause RqliteError::cause() const {
  using runtime::FailureCause;
  switch (kind) {
    case Kind::Http: return failure.cause();
    case Kind::ResponseText: return response_cause;
    case Kind::Url:
    case Kind::ResultTooLarge: return FailureCause::Unclassified;
  }
  return FailureCause::Unclassified;
}

}  // namespace velmorine::engines::rqlite
