// An HTTP/1.1 server on 127.0.0.1 for the client's tests, one thread per
// connection. Routes:
//   /echo            200 with a JSON account of the request (method, target, headers, body in hex);
//                    sets a cookie, which no later request may send back
//   /stream          chunked: "first", then "second" after release(), then the end after release()
//   /redirect/N      302 to /redirect/N-1; /redirect/0 answers 200 "landed"
//   /away/PORT       307 to http://127.0.0.1:PORT/echo (another origin)
//   /broken          chunked "first", then the connection closes without the last chunk
//   /gzip            a gzip-encoded "hello, decoded"
//   /teapot          418 "I'm a teapot" with a body
//   /no-content      204
//   /big/N           chunked body of N bytes (byte i is i % 251); counts what it wrote
//   /hold            chunked: "tick" every 20 ms until the client goes away (at most 10 s)
//   /slow            answers only after release() (or 10 s); notes a client that hangs up first
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmorine::http_fetch::testing {

class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  unsigned short port() const { return port_; }
  std::string url(const std::string& path) const;

  // Lets one waiting step of /stream or /slow go on.
  void release();

  std::atomic<std::uint64_t> big_written{0};
  std::atomic<bool> hold_client_gone{false};
  std::atomic<bool> slow_client_gone{false};

  // For the gates and the routes.
  struct State;

 private:
  std::shared_ptr<State> state_;
  unsigned short port_ = 0;
  std::thread acceptor_;
};

// A port on which nothing listens.
unsigned short closed_port();

}  // namespace velmorine::http_fetch::testing
