#include <engines/databricks/error.hpp>

namespace velmorine::engines::databricks {

std::string DatabricksError::message() const {
  switch (kind) {
    case Kind::Thrift: return "Thrift protocol error: " + text;
    case Kind::Http: return "HTTP error: " + http::describe_http_error(failure);
    case Kind::HttpMessage: return "HTTP error: " + text;
    case Kind::Io: return "IO error: " + text;
    case Kind::Status: return "Status error: " + std::to_string(code) + " " + text;
    case Kind::UnsupportedResultFormat: return "Unsupported result format: " + text;
    case Kind::InvalidSessionState: return "Invalid session state: " + text;
    case Kind::OperationFailed: return "Operation failed: " + text;
    case Kind::SchemaMismatch: return "Schema mismatch: expected " + text + ", got " + got;
    case Kind::Serialization: return "Serialization error: " + text;
    case Kind::ResultTooLarge: return "Result too large: " + text;
  }
  return text;
}

}  // namespace velmorine::engines::databricks
