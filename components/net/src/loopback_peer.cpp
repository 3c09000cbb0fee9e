#include <net/loopback_peer.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace velmorine::net {
namespace {

// An end as the kernel's table prints it: the address's 32-bit words in the
// machine's own order, in hexadecimal, then ":" and the port.
std::string table_text(const asio::ip::address& address, unsigned short port) {
  char text[64] = {};
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data(), sizeof word);
    std::snprintf(text, sizeof text, "%08X:%04X", word, port);
  } else {
    const auto bytes = address.to_v6().to_bytes();
    std::uint32_t words[4];
    std::memcpy(words, bytes.data(), sizeof words);
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2], words[3], port);
  }
  return text;
}

// The owner listed in one table for the socket whose own end is `near` and
// whose other end is `far`.
std::optional<uid_t> owner_in(const char* table_path, const std::string& near, const std::string& far) {
  for (const auto& row : tcp_socket_rows(table_path))
    if (row.local == near && row.remote == far) return row.uid;
  return std::nullopt;
}

}  // namespace

std::vector<TcpSocketRow> tcp_socket_rows(const char* table_path) {
  std::vector<TcpSocketRow> rows;
  std::ifstream table(table_path);
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, state, queues, timer, retransmits, timeout;
    TcpSocketRow row;
    if (!(fields >> slot >> row.local >> row.remote >> state >> queues >> timer >> retransmits >> row.uid >> timeout >>
          row.inode))
      continue;
    row.state = static_cast<unsigned>(std::strtoul(state.c_str(), nullptr, 16));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The peer's socket is the row whose own end is our remote end and whose
// other end is our local one.
std::optional<uid_t> loopback_peer_uid(const asio::ip::tcp::endpoint& local, const asio::ip::tcp::endpoint& remote) {
  const auto here = local.address(), there = remote.address();
  if (here.is_v4() != there.is_v4()) return std::nullopt;
  if (here.is_v4())
    return owner_in("/proc/net/tcp", table_text(there, remote.port()), table_text(here, local.port()));
  if (auto owner = owner_in("/proc/net/tcp6", table_text(there, remote.port()), table_text(here, local.port())))
    return owner;
  // A dual-stack listener sees an IPv4 client as a mapped address; that
  // client's socket is in the IPv4 table.
  const auto here6 = here.to_v6(), there6 = there.to_v6();
  if (here6.is_v4_mapped() && there6.is_v4_mapped()) {
    const auto here4 = asio::ip::make_address_v4(asio::ip::v4_mapped, here6);
    const auto there4 = asio::ip::make_address_v4(asio::ip::v4_mapped, there6);
    return owner_in("/proc/net/tcp", table_text(there4, remote.port()), table_text(here4, local.port()));
  }
  return std::nullopt;
}

}  // namespace velmorine::net
