// The SSH tunnel's error. Its display text is all a user ever sees of a tunnel
// failure: the layers above show it unchanged.
#pragma once

#include <runtime/failure_cause.hpp>

#include <string>

namespace velmorine::proxy {

struct ProxyError {
  enum class Kind {
    Io,                // the local forwarding listener could not be set up
    Ssh,               // the SSH session: connection, handshake, requests, channel
    SshKeys,           // decoding a private key; reaching the agent and its identity list
    SshAgent,          // an agent-signed login attempt
    AuthenticateFail,  // the server did not accept the login
  };

  Kind kind = Kind::Ssh;
  std::string text;  // the inner error's text (empty for AuthenticateFail)

  // "Proxy IO error: {}", "SSH proxy error: {}", "SSH proxy key error: {}",
  // "SSH Agent auth error: {}", "SSH proxy error: Authenticate failed".
  std::string message() const;
  // Every tunnel failure, a refused SSH login included, keeps the database
  // from being reached: the network's, not the database's credentials.
  runtime::FailureCause cause() const { return runtime::FailureCause::Network; }

  static ProxyError io(std::string t) { return {Kind::Io, std::move(t)}; }
  static ProxyError ssh(std::string t) { return {Kind::Ssh, std::move(t)}; }
  static ProxyError keys(std::string t) { return {Kind::SshKeys, std::move(t)}; }
  static ProxyError agent(std::string t) { return {Kind::SshAgent, std::move(t)}; }
  static ProxyError authenticate_fail() { return {Kind::AuthenticateFail, {}}; }
};

// An operating-system error as the tunnel shows it: the system's message,
// then " (os error N)".
std::string os_error_text(int code);

}  // namespace velmorine::proxy
