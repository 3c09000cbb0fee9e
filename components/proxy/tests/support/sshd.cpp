/*
 * Helpers that let tests talk to an SSH peer described by environment variables. The settings
 * functions turn those variables into a proxy config. EchoServer runs its own io_context on one
 * thread, where an accept loop starts one echo coroutine per connection, and they share only an
 * atomic count of ended connections with the test's thread. The connection counter reads /proc, so
 * it works on Linux only.
 */
#include "support/sshd.hpp"

#include <test_support/peers.hpp>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

namespace velmorine::proxy::testing {

// Built at the first call and shared by every later one; run() in the header starts its coroutines
// here while the calling thread blocks.
runtime::Runtime& test_runtime() {
  static runtime::Runtime rt(2, 2);
  return rt;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string peer_key(const std::string& name) {
  return file_text(test_support::env("VELMORINE_SSH_KEYS").value_or("") + "/" + name);
}

std::uint16_t ssh_port() {
  return static_cast<std::uint16_t>(std::stoi(test_support::env("VELMORINE_SSH_PORT").value_or("22")));
}

// Port 0 stands for the port from the environment.
connection_config::SshProxyConfig ssh_settings(connection_config::SshAuth auth, std::uint16_t port) {
  connection_config::SshProxyConfig s;
  s.host = test_support::env("VELMORINE_SSH_HOST").value_or("127.0.0.1");
  s.port = port ? port : ssh_port();
  s.user = test_support::env("VELMORINE_SSH_USER").value_or("");
  s.auth = std::move(auth);
  return s;
}

// Without a password in the environment this logs in with the ed25519 key instead, so callers only
// need a login that works.
connection_config::SshProxyConfig password_settings() {
  auto password = test_support::env("VELMORINE_SSH_PASSWORD");
  if (password) return ssh_settings(connection_config::SshPasswordAuth{*password});
  return ssh_settings(connection_config::SshKeyAuth{peer_key("ed25519"), std::nullopt});
}

namespace {
awaitable<void> echo(asio::ip::tcp::socket socket, std::atomic<int>* finished) {
  char buffer[16384];
  for (;;) {
    auto [ec, n] = co_await socket.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
    if (ec) break;
    auto [wec, w] = co_await asio::async_write(socket, asio::buffer(buffer, n), asio::as_tuple(asio::use_awaitable));
    if (wec) break;
  }
  boost::system::error_code ignored;
  // The client may be gone already, and the connection must still be counted below.
  socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  // wait for the other side to close before counting the connection as ended
  co_await socket.async_wait(asio::ip::tcp::socket::wait_read, asio::as_tuple(asio::use_awaitable));
  ++*finished;
}

// Runs until an accept fails; each connection gets its own coroutine, so a slow client does not
// hold up the next.
awaitable<void> accept_loop(asio::ip::tcp::acceptor* acceptor, std::atomic<int>* finished) {
  for (;;) {
    auto [ec, socket] = co_await acceptor->async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    asio::co_spawn(acceptor->get_executor(), echo(std::move(socket), finished), asio::detached);
  }
}
}  // namespace

// Port 0 lets the system pick a free port, which is read back below.
EchoServer::EchoServer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  // Spawned before the thread starts: run() returns at once when the context has no work.
  asio::co_spawn(io_, accept_loop(&acceptor_, &finished_), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

EchoServer::~EchoServer() {
  io_.stop();
  thread_.join();
}

// Collects the socket inodes among this process's open descriptors, then counts the matching rows
// of the system's TCP table, which also lists other processes' sockets.
int connections_to(std::uint16_t port) {
  std::set<std::string> inodes;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      char target[128];
      auto path = std::string("/proc/self/fd/") + e->d_name;
      ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      std::string t(target, static_cast<std::size_t>(n));
      // "socket:[12345]" has 14 characters; from position 8, 14 - 9 = 5 characters give "12345".
      if (t.starts_with("socket:[")) inodes.insert(t.substr(8, t.size() - 9));
    }
    closedir(d);
  }
  char port_hex[8];
  // The table writes ports as four upper-case hex digits: 22 becomes "0016".
  std::snprintf(port_hex, sizeof port_hex, "%04X", port);
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);
  int count = 0;
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
    in >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
    // State 01 is an established connection, so sockets still closing are not counted.
    if (state == "01" && remote.ends_with(std::string(":") + port_hex) && inodes.count(inode)) ++count;
  }
  return count;
}

}  // namespace velmorine::proxy::testing
