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

}  // namespace velmorine::engines::rqlite
