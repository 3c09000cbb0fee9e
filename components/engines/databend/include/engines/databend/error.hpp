// The Databend client's errors; the engine layer shows message() unchanged.
#pragma once

#include <engines/databend/response.hpp>
#include <http/error.hpp>
#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace velmorine::engines::databend {

struct DatabendClientError {
  enum class Kind : std::uint8_t {
    Http,        // "HTTP: {}"
    Url,         // "URL error: {}"
    HttpStatus,  // "HTTP Status: {}" and ", Body: {}" for a body
    Server,      // the service's error record
    ParseInt,    // "Parse int: {}"
    ParseFloat,  // "Parse float: {}"
    ParseBytes,  // "Parse bytes: {}"
    ResultTooLarge,    // "Result too large: {}"
    StatementTimeout,  // "Statement timed out: {}"
  };

  Kind kind = Kind::Http;
  http::HttpFailure failure;           // Http
  std::string text;                    // Url, HttpStatus (the body), Parse* (the reason)
  std::uint16_t status = 0;            // HttpStatus
  std::optional<DatabendError> server; // Server

  static DatabendClientError http(http::HttpFailure f) { return {Kind::Http, std::move(f), {}, 0, {}}; }
  static DatabendClientError of(Kind k, std::string t) { return {k, {}, std::move(t), 0, {}}; }
  static DatabendClientError http_status(std::uint16_t s, std::string body) {
    return {Kind::HttpStatus, {}, std::move(body), s, {}};
  }
  static DatabendClientError server_error(DatabendError e) { return {Kind::Server, {}, {}, 0, std::move(e)}; }
  static DatabendClientError too_large(std::size_t limit) {
    return of(Kind::ResultTooLarge, http::too_many_reply_bytes_text(limit));
  }

  std::string message() const;
  runtime::FailureCause cause() const;
};

}  // namespace velmorine::engines::databend
