// The ClickHouse client's errors; the engine layer shows message() unchanged.
#pragma once

#include <http/error.hpp>
#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <string>

namespace velmorine::engines::clickhouse {

struct ClickHouseError {
  enum class Kind : std::uint8_t {
    Http,                // "HTTP: {}"
    Url,                 // "URL error: {}"
    InvalidHeaderValue,  // "Invalid Header Value"
    Response,            // "Error: {}"
    MissingContentType,  // "HTTP response is missing 'Content-Type' header"
    InvalidContentType,  // "Invalid 'Content-Type' header: {}"
    ResultTooLarge,      // "Result too large: {}"
  };

  Kind kind = Kind::Http;
  http::HttpFailure failure;  // Http
  std::string text;           // Url, Response, InvalidContentType
  std::uint16_t status = 0;   // Response: the reply's status (200 for an exception inside a result)

  static ClickHouseError http(http::HttpFailure f) { return {Kind::Http, std::move(f), {}}; }
  static ClickHouseError url(std::string t) { return {Kind::Url, {}, std::move(t)}; }
  static ClickHouseError invalid_header_value() { return {Kind::InvalidHeaderValue, {}, {}}; }
  static ClickHouseError response(std::string t, std::uint16_t status) {
    return {Kind::Response, {}, std::move(t), status};
  }
  static ClickHouseError missing_content_type() { return {Kind::MissingContentType, {}, {}}; }
  static ClickHouseError invalid_content_type(std::string t) { return {Kind::InvalidContentType, {}, std::move(t)}; }
  static ClickHouseError too_large(std::size_t limit) {
    return {Kind::ResultTooLarge, {}, http::too_many_reply_bytes_text(limit)};
  }

  std::string message() const;
  runtime::FailureCause cause() const;
};

}  // namespace velmorine::engines::clickhouse
