// The local forwarding listener, for clients that can only be pointed at a
// host and a port: after one probe through the SSH server, a loopback port
// whose every accepted connection is relayed, byte for byte, through an SSH
// connection and channel of its own to the target. Only this process's own
// user is served: another user's connection is closed unread.
#pragma once

#include <connection_config/proxy.hpp>
#include <proxy/error.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace velmorine::proxy {

// The target as the SSH server sees it, and how to reach the SSH server.
struct TunnelTarget {
  std::string host;
  connection_config::SshProxyConfig ssh;
  std::uint16_t port = 0;
};

// The listener lives while this handle does: releasing it (or stop()) closes
// the port. Relays already running carry on until their own end.
class TunnelStop {
 public:
  struct State;
  TunnelStop() = default;
  explicit TunnelStop(std::shared_ptr<State> state) : state_(std::move(state)) {}
  TunnelStop(TunnelStop&&) noexcept = default;
  TunnelStop& operator=(TunnelStop&& other) noexcept;
  ~TunnelStop() { stop(); }
  void stop();

 private:
  std::shared_ptr<State> state_;
};

// Probes the SSH path (its failure is returned unchanged and no port is
// opened), then listens on 127.0.0.1 with a port the system chooses.
awaitable<Result<std::pair<asio::ip::tcp::endpoint, TunnelStop>, ProxyError>> bind_tunnel_listener(TunnelTarget target);

}  // namespace velmorine::proxy
