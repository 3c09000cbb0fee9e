/*
 * Turns a failure of the remote exchange into a message and a cause, both by switching on kind,
 * which also settles what text and detail mean: the server's message and code for Remote, the URL
 * and the parser's complaint for InvalidUrl.
 */
#include <engines/turso/error.hpp>

namespace velmorine::engines::turso {

std::string TursoRemoteError::message() const {
  switch (kind) {
    case Kind::Http: return "HTTP: " + http::describe_http_error(failure);
    case Kind::InvalidUrl: return "URL error: " + detail + "\n'" + text + "'";
    case Kind::HttpStatus:
      // An empty body drops the Body part, so a bare 401 reads "HTTP Status: 401 Unauthorized".
      return text.empty() ? "HTTP Status: " + http::status_with_reason(status)
                          : "HTTP Status: " + http::status_with_reason(status) + ", Body: " + text;
    case Kind::Reason: return text;
    case Kind::Remote: return "Code: " + detail + ", Message: " + text;
    case Kind::ResultTooLarge: return "Result too large: " + text;
  }
  return {};
}

runtime::FailureCause TursoRemoteError::cause() const {
  using runtime::FailureCause;
  switch (kind) {
    case Kind::Http: return failure.cause();
    case Kind::HttpStatus: return http::status_cause(status);
    case Kind::Remote: return FailureCause::ServerRefusal;
    case Kind::InvalidUrl:
    case Kind::Reason:
    case Kind::ResultTooLarge: return FailureCause::Unclassified;
  }
  return FailureCause::Unclassified;
}

}  // namespace velmorine::engines::turso
