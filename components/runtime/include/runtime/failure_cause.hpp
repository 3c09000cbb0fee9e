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
