// The error of the remote Turso client; the engine layer shows its text
// unchanged.
#pragma once

#include <http/error.hpp>
#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <string>

namespace velmorine::engines::turso {

struct TursoRemoteError {
  enum class Kind : std::uint8_t {
    Http,        // "HTTP: {}" with describe_http_error
    InvalidUrl,  // "URL error: {reason}\n'{url}'"
    HttpStatus,  // "HTTP Status: {}, Body: {}" / "HTTP Status: {}"
    Reason,      // the text
    Remote,      // "Code: {}, Message: {}"
    ResultTooLarge,  // "Result too large: {}"
  };
  Kind kind = Kind::Reason;
  http::HttpFailure failure;  // Http
  std::string text;           // InvalidUrl (the URL), HttpStatus (the body), Reason, Remote (the message)
  std::string detail;         // InvalidUrl (the reason), Remote (the code)
  std::uint16_t status = 0;   // HttpStatus

  static TursoRemoteError http(http::HttpFailure f) { return {Kind::Http, std::move(f), {}, {}, 0}; }
  static TursoRemoteError invalid_url(std::string url, std::string reason) {
    return {Kind::InvalidUrl, {}, std::move(url), std::move(reason), 0};
  }
  static TursoRemoteError http_status(std::uint16_t s, std::string body) { return {Kind::HttpStatus, {}, std::move(body), {}, s}; }
  static TursoRemoteError reason(std::string t) { return {Kind::Reason, {}, std::move(t), {}, 0}; }
  static TursoRemoteError too_large(std::size_t limit) {
    return {Kind::ResultTooLarge, {}, http::too_many_reply_bytes_text(limit), {}, 0};
  }
  static TursoRemoteError remote(std::string code, std::string message) {
    return {Kind::Remote, {}, std::move(message), std::move(code), 0};
  }

  std::string message() const;
  runtime::FailureCause cause() const;
};

}  // namespace velmorine::engines::turso
