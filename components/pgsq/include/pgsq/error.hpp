// The PostgreSQL client's errors. Their display texts are what the pages show
// when anything on a PostgreSQL, CockroachDB or QuestDB connection fails.
#pragma once

#include <string>
#include <system_error>

namespace velmorine::pgsq {

struct PgsqError {
  enum class Kind { Io, Tls, Proxy, PgWire, Message, Server, Base64, Utf8, Hmac, Saslprep };

  Kind kind;
  std::string text;    // the variant's own text (for Utf8: the part's name)
  std::string detail;  // Utf8 only: the decoding error's text
  std::error_code io;  // Io only: the underlying error, when there is one

  // "IO error: {}", "TLS error: {}", the tunnel's text, "pgwire error: {}",
  // "Message error: {}", the server's rendered fields, "Base64 error: {}",
  // "UTF-8 error: '{}' {}", the HMAC text, "saslprep error: {}".
  std::string message() const;

  static PgsqError io_error(std::error_code ec, std::string text) { return {Kind::Io, std::move(text), {}, ec}; }
  static PgsqError tls(std::string text) { return {Kind::Tls, std::move(text)}; }
  // A TLS failure in one of the fixed contexts: "{context}, {facility text}".
  static PgsqError tls(const std::string& context, const std::string& facility) {
    return {Kind::Tls, context + ", " + facility};
  }
  static PgsqError proxy(std::string text) { return {Kind::Proxy, std::move(text)}; }
  static PgsqError pgwire(std::string text) { return {Kind::PgWire, std::move(text)}; }
  static PgsqError msg(std::string text) { return {Kind::Message, std::move(text)}; }
  static PgsqError server(std::string text) { return {Kind::Server, std::move(text)}; }
  static PgsqError base64(std::string name) { return {Kind::Base64, std::move(name)}; }
  static PgsqError utf8(std::string name, std::string detail) { return {Kind::Utf8, std::move(name), std::move(detail)}; }
  static PgsqError hmac() { return {Kind::Hmac, {}}; }
  static PgsqError saslprep(std::string text) { return {Kind::Saslprep, std::move(text)}; }

  // "expected '{expected}' but received '{received}'"
  static PgsqError unexpected(const std::string& expected, const std::string& received) {
    return msg("expected '" + expected + "' but received '" + received + "'");
  }

  // The stream ended inside a read / accepted no bytes.
  static PgsqError early_eof();
  static PgsqError write_zero();
};

}  // namespace velmorine::pgsq
