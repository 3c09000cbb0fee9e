/*
 * Relays TCP connections on loopback to a target port, with one thread accepting and two pump
 * threads per connection, one for each direction. The acceptor records sockets and pumps under the
 * mutex, and down() takes both lists to end them. Pumps only shut sockets down; closing them is
 * left to down(), which the destructor also runs.
 */
#include "support/loopback_forwarder.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace velmorine::engines::postgres::testing {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

LoopbackForwarder::LoopbackForwarder(std::uint16_t target) : target_(target) {
  if (!listen_on(0)) std::abort();
}

LoopbackForwarder::~LoopbackForwarder() { down(); }

bool LoopbackForwarder::listen_on(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = loopback(port);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return false;
  }
  // Port 0 lets the kernel pick a free port, read back by getsockname; keeping it here lets up()
  // bind the same one.
  port_ = ntohs(a.sin_port);
  listener_ = fd;
  acceptor_ = std::thread([this, fd] { accept_loop(fd); });
  return true;
}

// Also false while still listening, since listener_ is negative only when down.
bool LoopbackForwarder::up() { return listener_ < 0 && listen_on(port_); }

void LoopbackForwarder::down() {
  if (listener_ < 0) return;
  // Shutting the listener down wakes the blocked accept.
  ::shutdown(listener_, SHUT_RDWR);
  // Joined before the lists are taken, so a connection accepted late cannot be added after the
  // swap.
  acceptor_.join();
  ::close(listener_);
  listener_ = -1;
  std::vector<std::thread> pumps;
  std::vector<int> sockets;
  {
    std::lock_guard lock(mutex_);
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    pumps.swap(pumps_);
    sockets.swap(sockets_);
  }
  // Pumps end before their sockets close, so no pump can touch a descriptor number that has been
  // reused.
  for (auto& t : pumps) t.join();
  for (int fd : sockets) ::close(fd);
}

void LoopbackForwarder::accept_loop(int listener) {
  for (;;) {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) return;
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(target_);
    if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      if (upstream >= 0) ::close(upstream);
      ::close(client);
      continue;
    }
    std::lock_guard lock(mutex_);
    sockets_.insert(sockets_.end(), {client, upstream});
    pumps_.emplace_back([this, client, upstream] { pump(client, upstream); });
    pumps_.emplace_back([this, client, upstream] { pump(upstream, client); });
  }
}

void LoopbackForwarder::pump(int from, int to) {
  char buffer[16384];
  bool open = true;
  while (open) {
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    // A send may take only part: if 10000 of 16384 bytes go out, the next turn sends the remaining
    // 6384.
    for (ssize_t sent = 0; open && sent < n;) {
      const ssize_t m = ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
      open = m > 0;
      sent += open ? m : 0;
    }
  }
  // Either side ending ends both, as a forwarder that hangs up does.
  ::shutdown(from, SHUT_RDWR);
  ::shutdown(to, SHUT_RDWR);
}

}  // namespace velmorine::engines::postgres::testing
