/*
 * Turns a DatabricksError into its message text and into the broad cause the runtime sorts
 * failures by. Both start from `kind`, which also decides which other fields count: `failure` for
 * Http, `code` with `text` for Status, `got` with `text` for SchemaMismatch, and `text` alone for
 * the rest.
 */
#include <engines/databricks/error.hpp>

namespace velmorine::engines::databricks {

std::string DatabricksError::message() const {
  // There is no default label, so a compiler that checks switches can point out a kind added
  // without its own prefix.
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

runtime::FailureCause DatabricksError::cause() const {
  using runtime::FailureCause;
  switch (kind) {
    // An HTTP failure knows its own cause, so it is asked rather than mapped here.
    case Kind::Http: return failure.cause();
    case Kind::Thrift:
    case Kind::UnsupportedResultFormat:
    case Kind::SchemaMismatch: return FailureCause::Protocol;
    case Kind::Status:
    case Kind::InvalidSessionState:
    case Kind::OperationFailed: return FailureCause::ServerRefusal;
    // A warehouse that stayed away, or a status with the service's text.
    case Kind::HttpMessage:
    case Kind::Io:
    case Kind::Serialization:
    case Kind::ResultTooLarge: return FailureCause::Unclassified;
  }
  return FailureCause::Unclassified;
}

}  // namespace velmorine::engines::databricks
