#include <pgsq/error.hpp>

namespace velmorine::pgsq {

std::string PgsqError::message() const {
  switch (kind) {
    case Kind::Io: return "IO error: " + text;
    case Kind::Tls: return "TLS error: " + text;
    case Kind::Proxy: return text;
    case Kind::PgWire: return "pgwire error: " + text;
    case Kind::Message: return "Message error: " + text;
    case Kind::Server: return text;
    case Kind::Base64: return "Base64 error: " + text;
    case Kind::Utf8: return "UTF-8 error: '" + text + "' " + detail;
    case Kind::Hmac: return "HMAC-SHA-256 key error: invalid length";
    case Kind::Saslprep: return "saslprep error: " + text;
  }
  return text;
}

PgsqError PgsqError::early_eof() {
  return io_error(std::make_error_code(std::errc::io_error), "early eof");
}

PgsqError PgsqError::write_zero() {
  return io_error(std::make_error_code(std::errc::io_error), "write zero");
}

}  // namespace velmorine::pgsq
