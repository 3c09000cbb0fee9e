// Why an operation against a server failed, as far as the client that saw the
// failure can tell. It travels beside an error's display text so that a caller
// can tell a refused login from a dropped connection without reading the text,
// which stays exactly what the user is shown.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmorine::runtime {

enum class FailureCause : std::uint8_t {
  Unclassified,    // the source cannot tell, or the failure is not the server's (a local file, a bad value)
  Login,           // the credentials were refused
  Network,         // the server could not be reached: resolving, connecting, TLS, a tunnel
  Timeout,         // a limit passed before the server answered
  LostConnection,  // an established connection ended or broke in the middle of an exchange
  ServerRefusal,   // the server answered with an error of its own (syntax, rights, a missing table)
  Protocol,        // the server's bytes do not follow the protocol the client speaks
};

// Whether a failure in the middle of an exchange leaves the connection
// unusable, so that the next statement needs a fresh one: the transport failed
// under it (the network, a time limit of the client's or the transport's, the
// peer going away) or its bytes no longer follow the protocol. A refused login
// or statement is the server's own answer, after which the connection goes
// on; an unclassified failure is not the connection's doing. A caller that
// knows more (an answer abandoned half read at the client's own bound) keeps
// its own rule beside this one.
constexpr bool breaks_connection(FailureCause cause) {
  switch (cause) {
    case FailureCause::Network:
    case FailureCause::Timeout:
    case FailureCause::LostConnection:
    case FailureCause::Protocol: return true;
    case FailureCause::Unclassified:
    case FailureCause::Login:
    case FailureCause::ServerRefusal: return false;
  }
  return false;
}

// The cause's name, for test output and diagnostics; never shown to a user.
constexpr std::string_view failure_cause_name(FailureCause cause) {
  switch (cause) {
    case FailureCause::Unclassified: return "Unclassified";
    case FailureCause::Login: return "Login";
    case FailureCause::Network: return "Network";
    case FailureCause::Timeout: return "Timeout";
    case FailureCause::LostConnection: return "LostConnection";
    case FailureCause::ServerRefusal: return "ServerRefusal";
    case FailureCause::Protocol: return "Protocol";
  }
  return "Unclassified";
}

}  // namespace velmorine::runtime
