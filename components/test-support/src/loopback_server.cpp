/*
 * Serves loopback connections, each on its own thread running the caller's function, and offers
 * blocking helpers to send and receive whole buffers. The acceptor thread records each descriptor
 * and its handler under the mutex; the destructor ends the acceptor first, then the connections.
 */
#include <test_support/loopback_server.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace velmorine::test_support {

LoopbackServer::LoopbackServer(Serve serve) : serve_(std::move(serve)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port stays 0, so the system picks a free one and getsockname reads it back.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    std::abort();
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  // Once the acceptor has ended, neither list can grow, so the joins and closes below need no
  // lock.
  acceptor_.join();
  ::close(listener_);
  {
    std::lock_guard lock(mutex_);
    // Wakes handlers blocked on a socket, which the joins would otherwise wait for. Descriptors
    // are closed only after the joins, so no number is reused under a running handler.
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : handlers_) t.join();
  for (int fd : connections_) ::close(fd);
}

void LoopbackServer::accept_loop() {
  for (;;) {
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    ++accepted_;
    std::lock_guard lock(mutex_);
    connections_.push_back(fd);
    handlers_.emplace_back([this, fd] {
      serve_(fd);
      // The client sees the end of the stream, as from a server that hangs up.
      ::shutdown(fd, SHUT_RDWR);
    });
  }
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a vanished peer an
    // error return instead of a SIGPIPE that ends the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Blocks until all n bytes are in; a stream that ends early gives nullopt, and n of 0 gives an
// empty string without reading.
std::optional<std::string> recv_exact(int fd, std::size_t n) {
  std::string out(n, '\0');
  std::size_t have = 0;
  while (have < n) {
    const ssize_t got = ::recv(fd, out.data() + have, n - have, 0);
    if (got <= 0) return std::nullopt;
    have += static_cast<std::size_t>(got);
  }
  return out;
}

}  // namespace velmorine::test_support
