/*
 * Turns a PgsqError into the text shown for it and into the broad cause a caller can act on. Both
 * go by `kind`; for server errors `cause` also looks at the SQLSTATE, and IO errors bring their
 * own cause from where they were built. The two builders at the end make IO errors that count as a
 * lost connection.
 */
#include <pgsq/error.hpp>

namespace velmorine::pgsq {

std::string PgsqError::message() const {
  switch (kind) {
    case Kind::Io:
      // `execute_simple_query` sets this flag once the Query has been flushed, so the failure is
      // no proof that nothing ran.
      if (answer_lost) return "IO error: " + text + "; the answer was lost, so whether the statement took effect is unknown";
      return "IO error: " + text;
    case Kind::Tls: return "TLS error: " + text;
    case Kind::Proxy: return text;
    case Kind::PgWire: return "pgwire error: " + text;
    case Kind::Message: return "Message error: " + text;
    case Kind::Server: return text;
    case Kind::Base64: return "Base64 error: " + text;
    case Kind::Utf8: return "UTF-8 error: '" + text + "' " + detail;
    case Kind::Hmac: return "Hmac::<Sha256> error: invalid length";
    case Kind::Saslprep: return "saslprep error: " + text;
    case Kind::TooLarge: return text;
  }
  return text;
}

runtime::FailureCause PgsqError::cause() const {
  using runtime::FailureCause;
  switch (kind) {
    case Kind::Io: return io_cause;
    case Kind::Tls:
    case Kind::Proxy: return FailureCause::Network;
    case Kind::Server:
      // SQLSTATE class 28 covers refused authorization, so 28P01 (a wrong password) becomes Login,
      // while 42601 (a syntax error) ends as ServerRefusal.
      if (sqlstate.starts_with("28")) return FailureCause::Login;
      // The server ends the session (an administrator's shutdown or
      // termination) and closes the connection after saying so.
      if (sqlstate == "57P01" || sqlstate == "57P02") return FailureCause::LostConnection;
      return FailureCause::ServerRefusal;
    case Kind::PgWire:
    case Kind::Message:
    case Kind::Base64:
    case Kind::Utf8: return FailureCause::Protocol;
    case Kind::Hmac:
    case Kind::Saslprep: return FailureCause::Unclassified;  // the password, not the server
    case Kind::TooLarge: return FailureCause::Unclassified;  // our own bound, not the server's doing
  }
  return FailureCause::Unclassified;
}

PgsqError PgsqError::early_eof() {
  return io_error(std::make_error_code(std::errc::io_error), "early eof", runtime::FailureCause::LostConnection);
}

PgsqError PgsqError::write_zero() {
  return io_error(std::make_error_code(std::errc::io_error), "write zero", runtime::FailureCause::LostConnection);
}

}  // namespace velmorine::pgsq
