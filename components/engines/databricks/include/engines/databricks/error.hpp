// The one error enumeration of the Databricks client, with its display
// texts; the engine layer shows them unchanged.
#pragma once

#include <http/error.hpp>
#include <runtime/failure_cause.hpp>
#include <runtime/result.hpp>
#include <thrift/error.hpp>

#include <cstdint>
#include <string>

namespace velmorine::engines::databricks {

struct DatabricksError {
  enum class Kind : std::uint8_t {
    Thrift,                   // "Thrift protocol error: {}"
    Http,                     // "HTTP error: {}" with the HTTP client's error described
    HttpMessage,              // "HTTP error: {}"
    Io,                       // "IO error: {}"
    Status,                   // "Status error: {} {}"
    UnsupportedResultFormat,  // "Unsupported result format: {}"
    InvalidSessionState,      // "Invalid session state: {}"
    OperationFailed,          // "Operation failed: {}"
    SchemaMismatch,           // "Schema mismatch: expected {}, got {}"
    Serialization,            // "Serialization error: {}"
    ResultTooLarge,           // "Result too large: {}": the statement's row or byte bound
  };

  Kind kind = Kind::Thrift;
  std::string text;          // every kind but Http (Status: the message; SchemaMismatch: expected)
  std::string got;           // SchemaMismatch
  std::int32_t code = 0;     // Status
  http::HttpFailure failure; // Http

  static DatabricksError thrift(std::string t) { return {Kind::Thrift, std::move(t), {}, 0, {}}; }
  static DatabricksError thrift(thrift::ThriftError e) { return thrift(std::string(thrift::error_text(e))); }
  static DatabricksError http(http::HttpFailure f) { return {Kind::Http, {}, {}, 0, std::move(f)}; }
  static DatabricksError http_message(std::string t) { return {Kind::HttpMessage, std::move(t), {}, 0, {}}; }
  static DatabricksError status(std::int32_t code, std::string m) { return {Kind::Status, std::move(m), {}, code, {}}; }
  static DatabricksError unsupported_format(std::string t) { return {Kind::UnsupportedResultFormat, std::move(t), {}, 0, {}}; }
  static DatabricksError invalid_session(std::string t) { return {Kind::InvalidSessionState, std::move(t), {}, 0, {}}; }
  static DatabricksError operation_failed(std::string t) { return {Kind::OperationFailed, std::move(t), {}, 0, {}}; }
  static DatabricksError too_large(std::string t) { return {Kind::ResultTooLarge, std::move(t), {}, 0, {}}; }

  std::string message() const;
  runtime::FailureCause cause() const;
};

}  // namespace velmorine::engines::databricks
