// The SQL Server client's failures, with the texts a user sees.
//
// The cause decides what a caller does next (`runtime::breaks_connection`):
// an I/O or protocol failure leaves the connection unusable (the engine opens
// a fresh one), the server's own answer to a statement leaves it in place.
#pragma once

#include <runtime/failure_cause.hpp>

#include <cstdint>
#include <string>

namespace velmorine::tds {

enum class ErrorKind : std::uint8_t {
  Io,          // reading or writing the socket failed, or the connection ended
  Protocol,    // the server's bytes do not parse, or break a limit
  Tls,         // the TLS handshake failed (a certificate that does not validate)
  Encryption,  // the server does not offer full encryption
  Routing,     // the server redirected the login elsewhere
  Server,      // the server reported an error (login refusal included)
  Unsupported, // a value this client cannot read
  Authentication,  // the user's own login (a Kerberos ticket) could not be used
  Timeout,     // connecting or logging in took longer than allowed
};

// What the server's ERROR token carries.
struct ServerMessage {
  std::int32_t number = 0;
  std::uint8_t state = 0;
  std::uint8_t severity = 0;  // the class
  std::string message;
  std::string server;
  std::string procedure;
  std::int32_t line = 0;
};

struct TdsError {
  ErrorKind kind = ErrorKind::Protocol;
  std::string text;      // the whole display text
  ServerMessage server;  // for Server
  // Io only: connecting failed (the network's) or an open connection broke.
  runtime::FailureCause io_cause = runtime::FailureCause::Network;

  static TdsError io(std::string t, runtime::FailureCause cause) {
    return {ErrorKind::Io, "IO error: " + t, {}, cause};
  }
  static TdsError protocol(std::string t) { return {ErrorKind::Protocol, "Protocol error: " + t, {}}; }
  static TdsError tls(std::string t) { return {ErrorKind::Tls, "TLS error: " + t, {}}; }
  static TdsError of(ErrorKind k, std::string t) { return {k, std::move(t), {}}; }
  static TdsError from_server(ServerMessage m);

  const std::string& message() const { return text; }
  // A refused login (by the server's error number) is Login, any other
  // server error a refusal; the kinds of the client's own failures map on,
  // so that of the failures an open connection can meet, exactly the `Io`
  // and `Protocol` ones break it.
  runtime::FailureCause cause() const;
};

}  // namespace velmorine::tds
