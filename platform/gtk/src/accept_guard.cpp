// WebKit's WebDriver drives a browser through the inspector server the web
// engine opens in this process on a loopback TCP port (the driver names it
// in WEBKIT_INSPECTOR_SERVER). Loopback is open to every user of the machine,
// and whoever drives the pages can run every command the pages can. So each
// connection to such a port is checked as it is accepted: TCP has no
// SO_PEERCRED, but on loopback the connecting end is a socket of this host
// whose owner the kernel records (net::loopback_peer_uid). A connection whose
// other end belongs to another user, or cannot be found, never reaches the
// web engine.
//
// The web engine accepts inside GIO, so the check sits in accept() and
// accept4() themselves: this executable's definitions take the place of the C
// library's for every library it loads, and call the C library's own. The
// same file, built into the driver guard (driver-guard/), puts every port of
// a WebKitWebDriver behind the same check.
#include "automation_guard.hpp"

#include <net/loopback_peer.hpp>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace velmorine::platform_gtk {
namespace {

// Ports of this process's automation listeners; 0 is an unused slot. Set
// once at start, before the web engine opens them; read on every accept.
std::array<std::atomic<int>, 4> guarded_ports{};
std::atomic<bool> every_listener{false};

int port_of(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

bool is_guarded_listener(int listener) {
  bool any = every_listener.load();
  for (const auto& p : guarded_ports) any = any || p.load() != 0;
  if (!any) return false;
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&local), &len) != 0) return false;
  if (local.ss_family != AF_INET && local.ss_family != AF_INET6) return false;
  if (every_listener.load()) return true;
  const int port = port_of(local);
  if (port == 0) return false;
  for (const auto& p : guarded_ports)
    if (p.load() == port) return true;
  return false;
}

// A connection in place of a refused one: already closed at its other end,
// so the server reads its end at once and lets it go.
int closed_connection(int flags) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | (flags & (SOCK_CLOEXEC | SOCK_NONBLOCK)), 0, pair) != 0) return -1;
  ::close(pair[1]);
  return pair[0];
}

}  // namespace

// The owner of the connecting socket, from the ends this side sees.
std::optional<uid_t> loopback_peer_owner(int connection) {
  asio::ip::tcp::endpoint local, peer;
  socklen_t local_len = static_cast<socklen_t>(local.capacity()), peer_len = static_cast<socklen_t>(peer.capacity());
  if (getsockname(connection, local.data(), &local_len) != 0 || getpeername(connection, peer.data(), &peer_len) != 0)
    return std::nullopt;
  if (local.data()->sa_family != peer.data()->sa_family ||
      (peer.data()->sa_family != AF_INET && peer.data()->sa_family != AF_INET6))
    return std::nullopt;
  local.resize(local_len);
  peer.resize(peer_len);
  return net::loopback_peer_uid(local, peer);
}

void guard_port(int port) {
  for (auto& p : guarded_ports) {
    int unused = 0;
    if (p.load() == port || p.compare_exchange_strong(unused, port)) return;
  }
}

void guard_every_listener() { every_listener.store(true); }

int checked_connection(int listener, int connection, int flags) {
  if (connection < 0 || !is_guarded_listener(listener)) return connection;
  auto owner = loopback_peer_owner(connection);
  // The owner, or the superuser, which may act as any user already.
  if (owner && (*owner == getuid() || *owner == 0)) return connection;
  ::close(connection);
  if (owner) std::fprintf(stderr, "velmorine: automation: refused a connection from user %u\n", *owner);
  else std::fprintf(stderr, "velmorine: automation: refused a connection whose user is unknown\n");
  std::fflush(stderr);
  const int replacement = closed_connection(flags);
  if (replacement < 0) errno = ECONNABORTED;
  return replacement;
}

}  // namespace velmorine::platform_gtk

namespace {
using Accept4 = int (*)(int, sockaddr*, socklen_t*, int);
using Accept = int (*)(int, sockaddr*, socklen_t*);
}  // namespace

extern "C" {

// Interposed for the whole process; see the top of this file.
int accept4(int listener, sockaddr* address, socklen_t* length, int flags) {
  static const auto real = reinterpret_cast<Accept4>(dlsym(RTLD_NEXT, "accept4"));
  return velmorine::platform_gtk::checked_connection(listener, real(listener, address, length, flags), flags);
}

int accept(int listener, sockaddr* address, socklen_t* length) {
  static const auto real = reinterpret_cast<Accept>(dlsym(RTLD_NEXT, "accept"));
  return velmorine::platform_gtk::checked_connection(listener, real(listener, address, length), 0);
}

}
