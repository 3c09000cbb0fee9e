// The OpenSSH peer's settings, a loopback echo target for channels, and a way
// to run tunnel coroutines to completion from a test's thread.
#pragma once

#include <connection_config/proxy.hpp>
#include <runtime/runtime.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>

namespace velmorine::proxy::testing {

runtime::Runtime& test_runtime();

template <class T>
T run(awaitable<T> body) {
  std::optional<T> out;
  std::promise<void> done;
  auto store = [](awaitable<T> b, std::optional<T>* o) -> awaitable<void> { o->emplace(co_await std::move(b)); };
  asio::co_spawn(test_runtime().executor(), store(std::move(body), &out), [&done](std::exception_ptr) { done.set_value(); });
  done.get_future().wait();
  if (!out) std::abort();  // the coroutine threw: a bug in the test or the tunnel
  return std::move(*out);
}

std::string file_text(const std::string& path);
// A file of the peer's key folder (VELMORINE_SSH_KEYS).
std::string peer_key(const std::string& name);
std::uint16_t ssh_port();
connection_config::SshProxyConfig ssh_settings(connection_config::SshAuth auth, std::uint16_t port = 0);
connection_config::SshProxyConfig password_settings();

// Accepts on 127.0.0.1 and echoes every byte of each connection; when the
// client ends its sending side the echo ends too (half-close). Counts the
// connections that have ended.
class EchoServer {
 public:
  EchoServer();
  ~EchoServer();
  std::uint16_t port() const { return port_; }
  int finished() const { return finished_.load(); }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<int> finished_{0};
  std::thread thread_;
};

// The established TCP connections of this process to `port` on loopback.
int connections_to(std::uint16_t port);

}  // namespace velmorine::proxy::testing
