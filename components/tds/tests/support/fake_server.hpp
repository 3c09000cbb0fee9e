// The fake TDS server (tests/fake/server.py) for one test, and a way to run
// client coroutines to completion from the test's thread.
#pragma once

#include <test_support/peers.hpp>
#include <runtime/runtime.hpp>

#include <future>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::tds::testing {

runtime::Runtime& test_runtime();

template <class T>
T run(awaitable<T> body) {
  std::optional<T> out;
  std::promise<void> done;
  auto store = [](awaitable<T> b, std::optional<T>* o) -> awaitable<void> { o->emplace(co_await std::move(b)); };
  asio::co_spawn(test_runtime().executor(), store(std::move(body), &out), [&done](std::exception_ptr) { done.set_value(); });
  done.get_future().wait();
  if (!out) std::abort();
  return std::move(*out);
}

class FakeServer {
 public:
  // Extra arguments of server.py ("--encryption", "off", ...).
  explicit FakeServer(std::vector<std::string> extra = {});
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  std::uint16_t port() const { return port_; }
  // The JSON lines the server logged so far.
  std::vector<std::string> log() const;

 private:
  test_support::TempDir dir_;
  int pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace velmorine::tds::testing
