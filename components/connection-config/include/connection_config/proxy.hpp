// The SSH tunnel a connection may run through: the `proxy` member of twelve
// options records. The defaults of the tunnel (port 22, the agent endpoint)
// belong to the tunnel; the records keep none as none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace velmorine::connection_config {

struct SshPasswordAuth {
  std::string password;  // the login password (secret)
  bool operator==(const SshPasswordAuth&) const = default;
};

struct SshKeyAuth {
  std::string key;                      // the private key itself, as text (secret)
  std::optional<std::string> password;  // the key's passphrase (secret)
  bool operator==(const SshKeyAuth&) const = default;
};

struct SshAgentAuth {
  std::optional<std::string> agent_endpoint;
  bool operator==(const SshAgentAuth&) const = default;
};

// Tags in order: "password", "key", "agent".
using SshAuth = std::variant<SshPasswordAuth, SshKeyAuth, SshAgentAuth>;

struct SshProxyConfig {
  std::string host;
  std::optional<std::uint16_t> port;
  std::string user;
  SshAuth auth = SshKeyAuth{};
  bool operator==(const SshProxyConfig&) const = default;
};

// A tagged choice with the single tag "ssh".
using ProxyConfig = std::variant<SshProxyConfig>;

}  // namespace velmorine::connection_config
