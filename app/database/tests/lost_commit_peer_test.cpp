// A COMMIT whose answer is lost: the server committed, and the window is
// told that what became of the statement is unknown, not the failure of the
// reconnect that follows. A loopback relay in front of the real PostgreSQL
// peer forwards the COMMIT, drops the connection before the answer, and
// refuses every later connection, so the reconnect fails too.
#include "support/command_harness.hpp"

#include <json/write.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace velmorine;
using namespace velmorine::app_database_test;
using cell::CellValue;

// A namespace of its own: the tests of this folder are compiled together.
namespace lost_commit_test {

int connect_to(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

bool read_exact(int fd, char* to, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::recv(fd, to, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool write_all(int fd, const char* from, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::send(fd, from, n, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    from += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

std::uint32_t be32(const char* p) {
  return (std::uint32_t{static_cast<std::uint8_t>(p[0])} << 24) | (static_cast<std::uint8_t>(p[1]) << 16) |
         (static_cast<std::uint8_t>(p[2]) << 8) | static_cast<std::uint8_t>(p[3]);
}

// Relays one client at a time to the server, message by message from the
// client's side; the first Query that holds "COMMIT" goes through, and then
// the connection is dropped before its answer and the listener closed.
class CommitCutter {
 public:
  CommitCutter(std::string host, std::string port) : host_(std::move(host)), port_text_(std::move(port)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~CommitCutter() {
    close_listener();
    acceptor_.join();
    for (auto& t : relays_) t.join();
  }
  std::uint16_t port() const { return port_; }
  bool cut() const { return cut_; }

 private:
  void close_listener() {
    if (listener_ < 0) return;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    listener_ = -1;
  }
  void accept_loop() {
    for (;;) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      const int server = connect_to(host_, port_text_);
      if (server < 0) {
        ::close(client);
        continue;
      }
      relays_.emplace_back([this, client, server] { from_server(server, client); });
      relays_.emplace_back([this, client, server] { from_client(client, server); });
    }
  }
  void from_server(int server, int client) {
    char buf[8192];
    for (;;) {
      const ssize_t got = ::recv(server, buf, sizeof buf, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (!cut_ && !write_all(client, buf, static_cast<std::size_t>(got))) break;
    }
  }
  void from_client(int client, int server) {
    char head[5];
    // The start-up message has no type byte.
    bool started = false;
    for (;;) {
      std::string frame;
      if (!started) {
        if (!read_exact(client, head, 4)) break;
        frame.assign(head, 4);
        frame.resize(be32(head));
        if (!read_exact(client, frame.data() + 4, frame.size() - 4)) break;
        started = true;
      } else {
        if (!read_exact(client, head, 5)) break;
        frame.assign(head, 5);
        frame.resize(1 + be32(head + 1));
        if (!read_exact(client, frame.data() + 5, frame.size() - 5)) break;
      }
      const bool commit = frame[0] == 'Q' && frame.find("COMMIT") != std::string::npos;
      if (commit) cut_ = true;  // before it goes: its answer is never relayed
      if (!write_all(server, frame.data(), frame.size())) break;
      if (commit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server commits meanwhile
        close_listener();
        break;
      }
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(client);
    ::close(server);
  }

  std::string host_, port_text_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> cut_{false};
  std::thread acceptor_;
  std::vector<std::thread> relays_;
};

std::string pg_config(const std::string& host, const std::string& port) {
  std::string out = R"({"config":{"type":"PostgreSQL","options":{"host":)";
  json::append_string(out, host);
  out += R"(,"port":)" + port + R"(,"user":"velmorine","password":)";
  json::append_string(out, test_support::env("VELMORINE_PG_PASSWORD").value_or(""));
  out += R"(,"database":)";
  json::append_string(out, test_support::env("VELMORINE_PG_DATABASE").value_or(""));
  return out + R"(,"tls":{"mode":"Disabled","config":{}}}}})";
}

}  // namespace lost_commit_test

using lost_commit_test::CommitCutter;

struct LostCommit : CommandHarness {};

TEST_F(LostCommit, IsReportedAsUnknownNotAsTheReconnectsFailure) {
  VELMORINE_PEER("VELMORINE_PG_PORT");
  const std::string host = test_support::env("VELMORINE_PG_HOST").value_or("");
  const std::string port = test_support::env("VELMORINE_PG_PORT").value_or("");
  ASSERT_EQ(shown(invoke("connect", lost_commit_test::pg_config(host, port), "direct")), "ok null");
  ASSERT_EQ(shown(invoke("sql_execute", sql_arg("DROP TABLE IF EXISTS lost_commit; CREATE TABLE lost_commit (a int4)"),
                         "direct")),
            "ok null");

  CommitCutter relay(host, port);
  ASSERT_EQ(shown(invoke("connect", lost_commit_test::pg_config("127.0.0.1", std::to_string(relay.port())), "cut")), "ok null");
  ASSERT_EQ(shown(invoke("sql_execute", sql_arg("BEGIN; INSERT INTO lost_commit VALUES (1), (2)"), "cut")), "ok null");
  const Answer commit = invoke("sql_execute", sql_arg("COMMIT"), "cut");
  ASSERT_TRUE(relay.cut());
  EXPECT_EQ(shown(commit),
            "err \"IO error: early eof; the answer was lost, so whether the statement took effect is unknown\"");

  // It did: the rows are there, and the COMMIT was not sent again.
  EXPECT_EQ(invoke("sql_select", sql_arg("SELECT count(*)::int4 FROM lost_commit"), "direct").data,
            packed_rows({{CellValue(std::int32_t{2})}}));
  // The window's next statement tries to reopen first, and says why it cannot.
  const Answer next = invoke("sql_execute", sql_arg("SELECT 1"), "cut");
  EXPECT_EQ(next.kind, Answer::Error);
  EXPECT_EQ(next.text.find("unknown"), std::string::npos) << next.text;
  EXPECT_EQ(shown(invoke("sql_execute", sql_arg("DROP TABLE lost_commit"), "direct")), "ok null");
}
