// The one error enumeration of the Presto and Trino clients (the two engines
// show the same texts). The engine layer carries its display text unchanged.
#pragma once

#include <engines/presto/response.hpp>
#include <http/error.hpp>
#include <runtime/failure_cause.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velmorine::engines::presto {

struct StatementError {
  enum class Kind : std::uint8_t {
    Request,             // "HTTP: {}" with describe_http_error
    Url,                 // "URL error: {}"
    InvalidHeaderValue,  // "Invalid header value: {}"
    Http,                // "HTTP Status: {}, Body: {}" / "HTTP Status: {}"
    RetriesExhausted,    // "Request failed after {} retries. Status: {}"
    Query,               // the engine's QueryError text
    Base64,              // "Base64 decode error: {}"
    ForeignNextUri,      // a next page outside the statement URL's origin
    ResultTooLarge,      // the statement's row or byte limit
    TimedOut,            // the statement's time limit
  };

  Kind kind = Kind::Request;
  http::HttpFailure failure;          // Request
  std::string text;                   // Url, InvalidHeaderValue, Http (the body), Base64, ForeignNextUri, ResultTooLarge
  std::uint16_t status = 0;           // Http, RetriesExhausted
  std::uint32_t retries = 0;          // RetriesExhausted
  std::optional<QueryError> query;    // Query

  static StatementError request(http::HttpFailure f) { return {Kind::Request, std::move(f), {}, 0, 0, {}}; }
  static StatementError url(std::string t) { return {Kind::Url, {}, std::move(t), 0, 0, {}}; }
  static StatementError invalid_header_value(std::string v) { return {Kind::InvalidHeaderValue, {}, std::move(v), 0, 0, {}}; }
  static StatementError http_status(std::uint16_t s, std::string body) { return {Kind::Http, {}, std::move(body), s, 0, {}}; }
  static StatementError retries_exhausted(std::uint32_t n, std::uint16_t s) { return {Kind::RetriesExhausted, {}, {}, s, n, {}}; }
  static StatementError engine_query(QueryError e) { return {Kind::Query, {}, {}, 0, 0, std::move(e)}; }
  static StatementError base64(std::string t) { return {Kind::Base64, {}, std::move(t), 0, 0, {}}; }
  static StatementError foreign_next_uri(std::string uri) { return {Kind::ForeignNextUri, {}, std::move(uri), 0, 0, {}}; }
  static StatementError too_many_rows(std::size_t limit);
  static StatementError too_many_bytes(std::size_t limit);
  static StatementError timed_out(std::chrono::milliseconds limit);

  std::string message() const;
  runtime::FailureCause cause() const;
};

}  // namespace velmorine::engines::presto
