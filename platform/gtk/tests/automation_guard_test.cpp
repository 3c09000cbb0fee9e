// Connections to a guarded port: served for this process's own user, never
// handed on for another user's socket.
#include "automation_guard.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmorine::platform_gtk {
namespace {

struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 4) != 0) return;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
};

int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int family_of(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return a.ss_family;
}

TEST(AutomationGuard, FindsTheOwnerOfALoopbackConnection) {
  Listener listener;
  ASSERT_GT(listener.port, 0);
  int client = connect_to(listener.port);
  ASSERT_GE(client, 0);
  int served = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(served, 0);
  EXPECT_EQ(loopback_peer_owner(served), std::optional<uid_t>(::getuid()));
  ::close(client);
  ::close(served);
}

TEST(AutomationGuard, ServesItsOwnUser) {
  Listener listener;
  guard_port(listener.port);
  int client = connect_to(listener.port);
  ASSERT_GE(client, 0);
  ASSERT_EQ(::write(client, "hi", 2), 2);
  int served = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(served, 0);
  EXPECT_EQ(family_of(served), AF_INET);
  char buffer[2] = {};
  EXPECT_EQ(::read(served, buffer, 2), 2);
  ::close(client);
  ::close(served);
}

TEST(AutomationGuard, RefusesAnotherUser) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Listener listener;
  guard_port(listener.port);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user: connects, sends, and must see the connection end
    // without an answer.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = connect_to(listener.port);
    if (fd < 0) ::_exit(3);
    (void)!::write(fd, "secret", 6);
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    ::_exit(n <= 0 ? 0 : 4);
  }
  // What the server is handed: a connection already closed at its other
  // end, nothing of the other user's bytes.
  int served = ::accept(listener.fd, nullptr, nullptr);
  ASSERT_GE(served, 0);
  EXPECT_EQ(family_of(served), AF_UNIX);
  char buffer[8] = {};
  EXPECT_EQ(::read(served, buffer, sizeof buffer), 0);
  ::close(served);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace velmorine::platform_gtk
