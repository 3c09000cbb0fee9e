// The error of the rqlite client; the engine layer shows its text unchanged.
#pragma once

#include <http/error.hpp>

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

  static RqliteError http(http::HttpFailure f) { return {Kind::Http, std::move(f), {}}; }
  static RqliteError url(std::string reason) { return {Kind::Url, {}, std::move(reason)}; }
  static RqliteError response(std::string t) { return {Kind::ResponseText, {}, std::move(t)}; }
  static RqliteError too_large(std::size_t limit) {
    return {Kind::ResultTooLarge, {}, http::too_many_reply_bytes_text(limit)};
  }

  std::string message() const;
};

}  // namespace velmorine::engines::rqlite
