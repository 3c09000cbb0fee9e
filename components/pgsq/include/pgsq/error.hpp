// The PostgreSQL client's errors. Their display texts are what the pages show
// when anything on a PostgreSQL, CockroachDB or QuestDB connection fails.
#pragma once

#include <runtime/failure_cause.hpp>

#include <string>
#include <system_error>

namespace velmorine::pgsq {

struct PgsqError {
  // TooLarge: an answer past the client's own bound (the text alone); the
  // stream is left in the middle of it, so the connection is replaced.
  enum class Kind { Io, Tls, Proxy, PgWire, Message, Server, Base64, Utf8, Hmac, Saslprep, TooLarge };

  Kind kind = Kind::Io;
  std::string text;    // the variant's own text (for Utf8: the part's name)
  std::string detail;  // Utf8 only: the decoding error's text
  std::error_code io;  // Io only: the underlying error, when there is one
  // Io only: what the failure says about the connection, decided where it
  // happened (connecting, a time limit, the stream ending mid-exchange).
  runtime::FailureCause io_cause = runtime::FailureCause::Network;
  std::string sqlstate;  // Server only: the code field of the server's ErrorResponse
  // Io only: the statement had gone out whole when the stream failed, so
  // the server may have run it (a COMMIT may have committed); the text
  // says that its outcome is unknown.
  bool answer_lost = false;

  // "IO error: {}" (with the unknown outcome after it when the answer was
  // lost), "TLS error: {}", the tunnel's text, "pgwire error: {}",
  // "Message error: {}", the server's rendered fields, "Base64 error: {}",
  // "UTF-8 error: '{}' {}", the HMAC text, "saslprep error: {}", and the
  // "Result too large: ..." text alone.
  std::string message() const;
  // A login the server refused (SQLSTATE class 28) is Login, any other
  // ErrorResponse a server refusal; the transport's failures are classified
  // where they happen; a message this client cannot follow is Protocol.
  runtime::FailureCause cause() const;

  static PgsqError io_error(std::error_code ec, std::string text, runtime::FailureCause cause) {
    PgsqError e = make(Kind::Io, std::move(text));
    e.io = ec;
    e.io_cause = cause;
    return e;
  }
  static PgsqError tls(std::string text) { return make(Kind::Tls, std::move(text)); }
  // A TLS failure in one of the fixed contexts: "{context}, {facility text}".
  static PgsqError tls(const std::string& context, const std::string& facility) {
    return make(Kind::Tls, context + ", " + facility);
  }
  static PgsqError proxy(std::string text) { return make(Kind::Proxy, std::move(text)); }
  static PgsqError pgwire(std::string text) { return make(Kind::PgWire, std::move(text)); }
  static PgsqError msg(std::string text) { return make(Kind::Message, std::move(text)); }
  static PgsqError server(std::string text, std::string sqlstate = {}) {
    PgsqError e = make(Kind::Server, std::move(text));
    e.sqlstate = std::move(sqlstate);
    return e;
  }
  static PgsqError base64(std::string name) { return make(Kind::Base64, std::move(name)); }
  static PgsqError utf8(std::string name, std::string detail) {
    PgsqError e = make(Kind::Utf8, std::move(name));
    e.detail = std::move(detail);
    return e;
  }
  static PgsqError hmac() { return make(Kind::Hmac, {}); }
  static PgsqError saslprep(std::string text) { return make(Kind::Saslprep, std::move(text)); }
  // "Result too large: more than N bytes of rows", or the text of an answer
  // that ran out of memory first.
  static PgsqError too_large(std::string text) { return make(Kind::TooLarge, std::move(text)); }

  // "expected '{expected}' but received '{received}'"
  static PgsqError unexpected(const std::string& expected, const std::string& received) {
    return msg("expected '" + expected + "' but received '" + received + "'");
  }

  // The stream ended inside a read / accepted no bytes.
  static PgsqError early_eof();
  static PgsqError write_zero();

 private:
  static PgsqError make(Kind k, std::string t) {
    PgsqError e;
    e.kind = k;
    e.text = std::move(t);
    return e;
  }
};

}  // namespace velmorine::pgsq
