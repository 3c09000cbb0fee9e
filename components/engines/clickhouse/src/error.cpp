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

}  // namespace velmorine::engines::clickhouse
