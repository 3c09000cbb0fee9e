// The error of the rqlite client; the engine layer shows its text unchanged.
#pragma once

#include <http/error.hpp>
#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <string>

namespace velmorine::engines::rqlite {

struct RqliteError {
  enum class Kind : std::uint8_t {
    Http,          // "HTTP: {}" with describe_http_error
    Url,           // "URL error: {}" with the parser's reason
    ResponseText,  // "Response: {}"
    ResultTooLarge,  // "Result too large: {}"
  };
  Kind kind = Kind::Http;
  http::HttpFailure failure;  // Http
  std::string text;           // Url, ResponseText
  // ResponseText: a refusal by the reply's status (Login for a token it does
  // not accept), the service's own word, or a value this client cannot read.
  runtime::FailureCause response_cause = runtime::FailureCause::ServerRefusal;

  static RqliteError http(http::HttpFailure f) { return {Kind::Http, std::move(f), {}}; }
  static RqliteError url(std::string reason) { return {Kind::Url, {}, std::move(reason)}; }
  static RqliteError response(std::string t, runtime::FailureCause cause = runtime::FailureCause::ServerRefusal) {
    return {Kind::ResponseText, {}, std::move(t), cause};
  }
  static RqliteError too_large(std::size_t limit) {
    return {Kind::ResultTooLarge, {}, http::too_many_reply_bytes_text(limit)};
  }

  std::string message() const;
  runtime::FailureCause cause() const;
};

}  // namespace velmorine::engines::rqlite
