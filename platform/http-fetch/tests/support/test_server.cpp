/*
 * Runs a small HTTP server on a loopback port with routes that misbehave on demand. One thread
 * accepts connections and starts a thread per connection, where serve() reads requests and route()
 * answers them until one of them ends the connection. Tests steer the waiting routes through
 * release(), which adds to a count that the gates take from, and read what the handlers noticed
 * from flags on the TestServer. The destructor sets the stop flag, wakes whatever blocks and joins
 * all threads.
 */
#include "test_server.hpp"

#include <runtime/hex.hpp>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <chrono>

#include <poll.h>
#include <sys/socket.h>

namespace velmorine::http_fetch::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Shared by the server object and its threads. The mutex guards releases, stopping, connections
// and open_sockets. The owner pointer is not counted, and stays valid because the destructor joins
// all threads before the server goes.
struct TestServer::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  TestServer* owner = nullptr;

  std::mutex mutex;
  std::condition_variable cv;
  int releases = 0;
  bool stopping = false;
  std::vector<std::thread> connections;
  std::vector<int> open_sockets;

  // Waits for one release(); false when the server stops or time runs out.
  bool gate() {
    std::unique_lock lock(mutex);
    // Releases are counted, so a release() that comes before the handler arrives here is not lost.
    // The stop flag is part of the condition so that shutting down need not wait out the 10
    // seconds.
    bool ok = cv.wait_for(lock, 10s, [&] { return releases > 0 || stopping; });
    if (!ok || stopping) return false;
    --releases;
    return true;
  }
  // Waits for one release() while watching the client; false when the client
  // hung up (noted in `gone`), the server stops or time runs out.
  bool gate_or_hang_up(tcp::socket& socket, std::atomic<bool>& gone) {
    auto until = std::chrono::steady_clock::now() + 10s;
    std::unique_lock lock(mutex);
    while (std::chrono::steady_clock::now() < until && !stopping) {
      if (releases > 0) {
        --releases;
        return true;
      }
      // With a timeout of 0 this only looks and does not block, which matters because the mutex is
      // held. POLLRDHUP reports that the client closed its side without any bytes being read from
      // the socket.
      pollfd p{socket.native_handle(), POLLIN | POLLRDHUP, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        gone = true;
        return false;
      }
      // Frees the mutex while waiting. A release or stop wakes it early; otherwise the socket is
      // looked at again after 20 ms.
      cv.wait_for(lock, 20ms);
    }
    return false;
  }
  bool is_stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }
};

namespace {

std::string hex(std::string_view s) { return velmorine::runtime::hex_encode(s); }

using Request = http::request<http::string_body>;

// Fills in the length and follows the client's wish to keep the connection. The result goes back
// through route() to serve(), where false ends the connection.
template <class Body>
bool write_plain(tcp::socket& socket, http::response<Body>& res, const Request& req) {
  res.keep_alive(req.keep_alive());
  res.prepare_payload();
  beast::error_code ec;
  http::write(socket, res, ec);
  return !ec && req.keep_alive();
}

// Sends a chunked response head; chunks follow with send_chunk.
bool start_chunked(tcp::socket& socket, const Request& req) {
  http::response<http::empty_body> res{http::status::ok, req.version()};
  res.set(http::field::content_type, "text/plain");
  res.chunked(true);
  http::response_serializer<http::empty_body> sr{res};
  beast::error_code ec;
  // Writes the head alone. A full http::write of this empty chunked message would add the closing
  // chunk too and end the body before any data.
  http::write_header(socket, sr, ec);
  return !ec;
}

bool send_chunk(tcp::socket& socket, std::string_view data) {
  beast::error_code ec;
  asio::write(socket, http::make_chunk(asio::buffer(data.data(), data.size())), ec);
  return !ec;
}

bool end_chunked(tcp::socket& socket) {
  beast::error_code ec;
  asio::write(socket, http::make_chunk_last(), ec);
  return !ec;
}

// Answers one request; returns whether the connection stays open.
bool route(TestServer::State& state, tcp::socket& socket, const Request& req) {
  std::string target(req.target());
  auto& server = *state.owner;
  if (target == "/echo") {
    nlohmann::json headers = nlohmann::json::array();
    // Values are passed on as hex because they can hold bytes such as E9 that are not valid UTF-8,
    // which would make dump() throw.
    for (const auto& field : req) headers.push_back({std::string(field.name_string()), hex(field.value())});
    nlohmann::json account = {{"method", std::string(req.method_string())},
                              {"target", target},
                              {"headers_hex", headers},
                              {"body_hex", hex(req.body())}};
    http::response<http::string_body> res{http::status::ok, req.version()};
    res.set(http::field::content_type, "application/json");
    res.set("X-Latin", "caf\xE9");
    res.set(http::field::set_cookie, "session=1; Path=/");
    res.set("X-Twice", "one");
    // Adds a second field of the same name, where set() would have replaced "one".
    res.insert("X-Twice", "two");
    res.body() = account.dump();
    return write_plain(socket, res, req);
  }
  if (target == "/stream") {
    if (!start_chunked(socket, req) || !send_chunk(socket, "first")) return false;
    if (!state.gate() || !send_chunk(socket, "second")) return false;
    if (!state.gate()) return false;
    return end_chunked(socket) && req.keep_alive();
  }
  if (target.rfind("/redirect/", 0) == 0) {
    // The prefix has 10 characters, so "/redirect/3" gives 3 and sends the client on to
    // "/redirect/2"; 0 ends the chain.
    int n = std::stoi(target.substr(10));
    if (n == 0) {
      http::response<http::string_body> res{http::status::ok, req.version()};
      res.body() = "landed";
      return write_plain(socket, res, req);
    }
    http::response<http::string_body> res{http::status::found, req.version()};
    res.set(http::field::location, "/redirect/" + std::to_string(n - 1));
    res.body() = "moved";
    return write_plain(socket, res, req);
  }
  if (target.rfind("/away/", 0) == 0) {
    // 307 to /echo of the server on that port: another origin.
    http::response<http::string_body> res{http::status::temporary_redirect, req.version()};
    // The target carries the port after its 6-character prefix: "/away/8080" points to port 8080
    // on the same address.
    res.set(http::field::location, "http://127.0.0.1:" + target.substr(6) + "/echo");
    res.body() = "elsewhere";
    return write_plain(socket, res, req);
  }
  if (target == "/broken") {
    // Hangs up in the middle of a chunked body.
    if (start_chunked(socket, req)) send_chunk(socket, "first");
    // Returning without the closing chunk makes serve() close the socket, so the client sees the
    // body cut short.
    return false;
  }
  if (target == "/gzip") {
    http::response<http::string_body> res{http::status::ok, req.version()};
    res.set(http::field::content_encoding, "gzip");
    // gzip of "hello, decoded"
    res.body() = std::string(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\x49\x4d\xce\x4f\x49"
        "\x4d\x01\x00\x77\xad\xb6\x30\x0e\x00\x00\x00",
        34);
    return write_plain(socket, res, req);
  }
  if (target == "/teapot") {
    http::response<http::string_body> res{static_cast<http::status>(418), req.version()};
    res.reason("I'm a teapot");
    res.body() = "short and stout";
    return write_plain(socket, res, req);
  }
  if (target == "/no-content") {
    http::response<http::empty_body> res{http::status::no_content, req.version()};
    return write_plain(socket, res, req);
  }
  if (target.rfind("/big/", 0) == 0) {
    std::uint64_t size = std::stoull(target.substr(5));
    if (!start_chunked(socket, req)) return false;
    std::string block(64 * 1024, '\0');
    for (std::uint64_t at = 0; at < size;) {
      // The last block may be shorter: a size of 100000 is sent as 65536 and then 34464 bytes.
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
      for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<char>((at + i) % 251);
      if (!send_chunk(socket, std::string_view(block.data(), n))) return false;
      at += n;
      // Set only after the block was written, so it counts what the socket has taken. When the
      // client stops reading, the write blocks and the number stands still.
      server.big_written = at;
    }
    return end_chunked(socket) && req.keep_alive();
  }
  if (target == "/hold") {
    if (!start_chunked(socket, req)) return false;
    auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until && !state.is_stopping()) {
      // A failed write is how this route learns that the client has gone, so it has to keep
      // sending.
      if (!send_chunk(socket, "tick")) {
        server.hold_client_gone = true;
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  if (target == "/slow") {
    // No byte is sent before the release, so the client's send stays pending until then. The
    // connection closes after the answer in any case.
    if (!state.gate_or_hang_up(socket, server.slow_client_gone)) return false;
    http::response<http::string_body> res{http::status::ok, req.version()};
    res.body() = "late";
    write_plain(socket, res, req);
    return false;
  }
  http::response<http::string_body> res{http::status::not_found, req.version()};
  res.body() = "no route";
  return write_plain(socket, res, req);
}

void serve(std::shared_ptr<TestServer::State> state, tcp::socket socket) {
  // Lives outside the loop because a read may take in bytes of the next request, which the next
  // round must still find.
  beast::flat_buffer buffer;
  for (;;) {
    Request req;
    beast::error_code ec;
    http::read(socket, buffer, req, ec);
    if (ec) break;
    if (!route(*state, socket, req)) break;
  }
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  // Forget the descriptor before it closes, so the destructor never shuts
  // down a number the process has since reused.
  std::lock_guard lock(state->mutex);
  std::erase(state->open_sockets, socket.native_handle());
  socket.close(ignored);
}

}  // namespace

TestServer::TestServer() : state_(std::make_shared<State>()) {
  state_->owner = this;
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  // Binding to port 0 lets the system choose a free port, so the number is known only after
  // bind().
  port_ = state_->acceptor.local_endpoint().port();
  acceptor_ = std::thread([state = state_] {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket(state->io);
      state->acceptor.accept(socket, ec);
      // The lock covers both the check and the registration: either the destructor finds this
      // connection in the lists, or the stop flag is seen here and no thread starts.
      std::lock_guard lock(state->mutex);
      if (state->stopping) return;
      if (ec) continue;
      // The descriptor has to be noted before the socket moves into its thread.
      state->open_sockets.push_back(socket.native_handle());
      state->connections.emplace_back(serve, state, std::move(socket));
    }
  });
}

// The order matters: stop flag first, then wake the gates and the acceptor, then join the
// acceptor, and only then collect the connection threads, since no new one can appear after that.
TestServer::~TestServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    // Unblock handlers stuck writing to a client that stopped reading.
    for (int fd : state_->open_sockets) ::shutdown(fd, SHUT_RDWR);
  }
  state_->cv.notify_all();
  {
    // Wake the acceptor with one last connection.
    asio::io_context io;
    tcp::socket poke(io);
    beast::error_code ec;
    // accept() blocks and does not look at the stop flag, so it needs a connection to return. The
    // error is ignored.
    poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
  }
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(state_->mutex);
    // The threads are moved out under the lock but joined without it, because serve() takes the
    // same mutex before it ends and would otherwise deadlock.
    connections.swap(state_->connections);
  }
  for (auto& t : connections) t.join();
}

std::string TestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestServer::release() {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->releases;
  }
  // Wakes all waiters, as several may share the condition variable; the count lets just one of
  // them pass per release.
  state_->cv.notify_all();
}

// Lets the system pick a free port by binding to 0, so a connection to it should be refused once
// the acceptor is gone.
unsigned short closed_port() {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();  // closed again when `acceptor` goes
}

}  // namespace velmorine::http_fetch::testing
