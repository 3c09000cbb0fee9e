// The error of the Cloudflare API clients (D1, Workers Analytics Engine);
// the engine layer shows its text unchanged.
#pragma once

#include <http/error.hpp>
#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <string>

namespace velmorine::cloudflare_api {

struct CloudflareD1Error {
  enum class Kind : std::uint8_t {
    Http,          // "HTTP: {}" with describe_http_error
    Url,           // "URL error: {reason}\n'{url}'"
    ResponseText,  // "Response: {}"
    ResultTooLarge,  // "Result too large: {}"
  };
  Kind kind = Kind::Http;
  http::HttpFailure failure;  // Http
  std::string text;           // Url (the URL text), ResponseText
  std::string reason;         // Url
  // ResponseText: a refusal by the reply's status (Login for a token it does
  // not accept), the service's own word, or a value this client cannot read.
  runtime::FailureCause response_cause = runtime::FailureCause::ServerRefusal;

  static CloudflareD1Error http(http::HttpFailure f) { return {Kind::Http, std::move(f), {}, {}}; }
  static CloudflareD1Error url(std::string reason, std::string url) {
    return {Kind::Url, {}, std::move(url), std::move(reason)};
  }
  static CloudflareD1Error response(std::string t, runtime::FailureCause cause = runtime::FailureCause::ServerRefusal) {
    return {Kind::ResponseText, {}, std::move(t), {}, cause};
  }
  static CloudflareD1Error too_large(std::size_t limit) {
    return {Kind::ResultTooLarge, {}, http::too_many_reply_bytes_text(limit), {}};
  }

  std::string message() const;
  runtime::FailureCause cause() const;
};

}  // namespace velmorine::cloudflare_api
