// Who is on the other end of a loopback TCP connection.
#pragma once

#include <runtime/asio.hpp>

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::net {

// The user owning the other end of a TCP connection between two sockets of
// this host, given the connection's ends as this side sees them. TCP has no
// SO_PEERCRED, but the other end is a local socket whose owner the kernel
// lists in /proc/net/tcp(6). None when it cannot be found: the other end has
// gone already, or it is not a socket of this host (or of this network
// namespace). A listener that serves only its own user refuses both.
std::optional<uid_t> loopback_peer_uid(const asio::ip::tcp::endpoint& local, const asio::ip::tcp::endpoint& remote);

// One socket of the kernel's TCP table (/proc/net/tcp or tcp6, as the calling
// thread's network namespace sees it), its ends in the table's own text: the
// address's 32-bit words in hexadecimal, ":" and the port in hexadecimal.
struct TcpSocketRow {
  std::string local, remote;
  unsigned state = 0;  // 0x0A listening, 0x01 established, ...
  uid_t uid = 0;
  std::uint64_t inode = 0;  // 0 once no process holds the socket
};
inline constexpr unsigned tcp_listening = 0x0A;
inline constexpr unsigned tcp_established = 0x01;
std::vector<TcpSocketRow> tcp_socket_rows(const char* table_path);

}  // namespace velmorine::net
