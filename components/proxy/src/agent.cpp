/*
 * Talks to an SSH agent over its Unix socket with plain blocking calls. One function opens the
 * connection and gives it send and receive time limits; the other uses that socket for a single
 * request and reply, and walks the reply to count the identities. The caller owns the descriptor
 * and must close it, since counting leaves it open even when it fails. Failures come back as key
 * errors.
 */
#include "agent.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmorine::proxy::detail {
namespace {

constexpr std::uint8_t kRequestIdentities = 11;
constexpr std::uint8_t kIdentitiesAnswer = 12;
constexpr std::uint32_t kMaxReply = 256 * 1024;

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process.
bool send_all(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool recv_all(int fd, std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    // Zero means the agent closed early; a receive timeout also lands here as a negative result.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

Result<int, ProxyError> connect_agent(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, so one that exactly fills sun_path is refused
  // too.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return fail(ProxyError::keys(os_error_text(ENOENT)));
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(ProxyError::keys(os_error_text(errno)));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Saved first, because close may overwrite errno.
    int e = errno;
    ::close(fd);
    return fail(ProxyError::keys(os_error_text(e)));
  }
  // A stuck agent must not hold a worker for long.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

Result<std::size_t, ProxyError> agent_identity_count(int fd) {
  // A big-endian length of 1, then the one-byte message type.
  const std::uint8_t request[] = {0, 0, 0, 1, kRequestIdentities};
  if (!send_all(fd, request, sizeof request)) return fail(ProxyError::keys(os_error_text(errno ? errno : EPIPE)));
  std::uint8_t head[4];
  if (!recv_all(fd, head, 4)) return fail(ProxyError::keys("Agent protocol error"));
  std::uint32_t length = be32(head);
  // Checked before the allocation; a zero length would also leave no type byte to read at body[0].
  if (length == 0 || length > kMaxReply) return fail(ProxyError::keys("Agent protocol error"));
  std::vector<std::uint8_t> body(length);
  if (!recv_all(fd, body.data(), length)) return fail(ProxyError::keys("Agent protocol error"));
  if (body[0] != kIdentitiesAnswer) return std::size_t{0};
  std::size_t at = 1;
  // Skips one length-prefixed string. The offset never passes the end of the body, so the unsigned
  // subtractions cannot wrap.
  auto take_string = [&]() {
    if (body.size() - at < 4) return false;
    std::uint32_t n = be32(&body[at]);
    at += 4;
    if (body.size() - at < n) return false;
    at += n;
    return true;
  };
  if (body.size() - at < 4) return fail(ProxyError::keys("Agent protocol error"));
  std::uint32_t count = be32(&body[at]);
  at += 4;
  // Each identity is two strings, the key blob and its comment. Walking them proves the claimed
  // count: a count of 2 with one entry behind it fails.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!take_string() || !take_string()) return fail(ProxyError::keys("Agent protocol error"));
  }
  return std::size_t{count};
}

}  // namespace velmorine::proxy::detail
