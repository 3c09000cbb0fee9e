// Who is on the other end of a loopback TCP connection.
#pragma once

#include <runtime/asio.hpp>

#include <sys/types.h>

#include <optional>

namespace velmorine::net {

// The user owning the other end of a TCP connection between two sockets of
// this host, given the connection's ends as this side sees them. TCP has no
// SO_PEERCRED, but the other end is a local socket whose owner the kernel
// lists in /proc/net/tcp(6). None when it cannot be found: the other end has
// gone already, or it is not a socket of this host (or of this network
// namespace). A listener that serves only its own user refuses both.
std::optional<uid_t> loopback_peer_uid(const asio::ip::tcp::endpoint& local, const asio::ip::tcp::endpoint& remote);

}  // namespace velmorine::net
