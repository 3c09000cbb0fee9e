// The SSH tunnel's connect step and the tunnelled stream.
//
// Every call makes its own TCP connection to the SSH server, its own SSH
// session (host key checked against the recorded keys), its own login and one
// direct-tcpip channel to the target, and returns that channel as a byte
// stream. Nothing is shared, pooled or kept between calls. The stream is the
// session's only holder: dropping it closes the channel, the SSH session and
// the TCP connection to the SSH server.
#pragma once

#include <connection_config/proxy.hpp>
#include <net/stream.hpp>
#include <proxy/error.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace velmorine::proxy {

// Bounds on each step, so that an SSH server that stops answering fails the
// connection with "SSH proxy error: Connection timeout" instead of holding it
// for as long as the operating system keeps the socket.
struct SshLimits {
  std::chrono::milliseconds connect{30000};    // name lookup and the TCP connection
  std::chrono::milliseconds handshake{30000};  // identification and first key exchange
  std::chrono::milliseconds login{60000};      // the authentication
  std::chrono::milliseconds channel{30000};    // opening the channel
};

// The channel's originator is (originator_address, originator_port); the
// target host is sent to the SSH server as written and never resolved here.
awaitable<Result<net::Stream, ProxyError>> ssh_connect(connection_config::SshProxyConfig settings,
                                                       std::string target_host, std::uint16_t target_port,
                                                       std::string originator_address, std::uint16_t originator_port,
                                                       SshLimits limits = {});

// The stream the PostgreSQL client (and the other engine clients that speak
// over a byte stream) uses in place of its TCP connection; originator
// "127.0.0.1", port 0.
awaitable<Result<net::Stream, ProxyError>> open_tunnel_stream(connection_config::SshProxyConfig settings,
                                                              std::string target_host, std::uint16_t target_port);

}  // namespace velmorine::proxy
