// Connections to a guarded port: served for this process's own user, never
// handed on for another user's socket.
#include "automation_guard.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>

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

std::vector<net::TcpSocketRow> tcp_rows() {
  auto rows = net::tcp_socket_rows("/proc/net/tcp");
  auto rows6 = net::tcp_socket_rows("/proc/net/tcp6");
  rows.insert(rows.end(), rows6.begin(), rows6.end());
  return rows;
}

// The token file that --automation requires: this user's alone, in a folder
// of this user's alone, holding a token; anything else is refused, saying why.
TEST(AutomationToken, OnlyAPrivateTokenFileOfThisUserDoes) {
  char base[] = "/tmp/automation-token-XXXXXX";
  ASSERT_NE(::mkdtemp(base), nullptr);
  const std::string dir = base;
  auto put = [](const std::string& path, const std::string& text, mode_t mode) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    ::chmod(path.c_str(), mode);
  };
  const std::string token(64, 'a');
  put(dir + "/good", token + "\n", 0600);
  put(dir + "/open", token, 0644);
  put(dir + "/short", "abc", 0600);
  put(dir + "/odd", std::string(40, '.'), 0600);
  ASSERT_EQ(::symlink((dir + "/good").c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ::mkdir((dir + "/shared").c_str(), 0755);
  put(dir + "/shared/token", token, 0600);
  ::chmod(base, 0700);
  const struct {
    std::string path;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {dir + "/good", ""},
      {"relative/token", "the automation token file relative/token is not an absolute path to a file"},
      {dir + "/missing", "the automation token file " + dir + "/missing: No such file or directory"},
      {dir + "/open", "the automation token file " + dir + "/open: it is open to other users (mode 0644)"},
      {dir + "/link", "the automation token file " + dir + "/link is not a regular file"},
      {dir + "/fifo", "the automation token file " + dir + "/fifo is not a regular file"},
      {dir + "/shared/token",
       "the automation token file " + dir + "/shared/token: its folder is open to other users (mode 0755)"},
      {dir + "/short", "the automation token file " + dir +
                           "/short does not hold a token (32 to 256 letters, digits, \"-\" or \"_\")"},
      {dir + "/odd", "the automation token file " + dir +
                         "/odd does not hold a token (32 to 256 letters, digits, \"-\" or \"_\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(token_file_refusal(c.path).value_or(""), c.refusal) << c.path;
  if (::getuid() == 0) {
    // A token of another user's, however private, is not this user's.
    ASSERT_EQ(::chown((dir + "/good").c_str(), 65534, 65534), 0);
    EXPECT_EQ(token_file_refusal(dir + "/good").value_or(""),
              "the automation token file " + dir + "/good: it belongs to user 65534, not to user 0");
  }
  std::filesystem::remove_all(dir);
}

// The session request a driver has accepted ties the start to its asker:
// this user's own connection passes, another user's is refused.
TEST(AutomationSession, TheDriversAcceptedConnectionsMustBeThisUsers) {
  Listener listener;
  ASSERT_GT(listener.port, 0);
  // No connection yet: nothing to refuse.
  EXPECT_EQ(session_refusal(::getpid(), tcp_rows()), std::nullopt);
  int own = connect_to(listener.port);
  ASSERT_GE(own, 0);
  int served = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(served, 0);
  EXPECT_EQ(session_refusal(::getpid(), tcp_rows()), std::nullopt);
  // Whoever has gone at the other end can read no answer: not counted.
  ::close(own);
  EXPECT_EQ(session_refusal(::getpid(), tcp_rows()), std::nullopt);
  ::close(served);
  EXPECT_EQ(session_refusal(999999999, tcp_rows()).value_or(""),
            "cannot see the sockets of process 999999999, which started this one");
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int fd = connect_to(listener.port);
    if (fd < 0) ::_exit(3);
    (void)!::write(ready[1], "x", 1);
    char c = 0;
    (void)!::read(fd, &c, 1);  // held open until the test closes its end
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  int theirs = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(theirs, 0);
  EXPECT_EQ(session_refusal(::getpid(), tcp_rows()).value_or(""),
            "the WebDriver that started this application has a connection from user 65534");
  ::close(theirs);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace velmorine::platform_gtk
