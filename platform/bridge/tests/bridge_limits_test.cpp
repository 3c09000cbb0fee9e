// What one client of the loopback bridge can cost it: a request without the
// token is refused on its head, half-sent requests and idle connections are
// ended, connections are bounded, the token cookie is matched by name, and a
// connection record of any text gives a start-up script that still parses.
#include <platform_bridge/bridge_shell.hpp>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <brotli/encode.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/time.h>
#include <runtime/hex.hpp>
#include <test_support/peers.hpp>

namespace velmorine::platform_bridge {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

struct Pages final : platform::AssetSource {
  Pages() {
    add("/connections.html");
    add("/database.html");
  }
  void add(std::string path) {
    std::string html = "<html><head></head><body></body></html>";
    auto& p = packed.emplace_back(BrotliEncoderMaxCompressedSize(html.size()) + 64);
    std::size_t n = p.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, html.size(),
                          reinterpret_cast<const std::uint8_t*>(html.data()), &n, p.data());
    p.resize(n);
    paths.push_back(std::move(path));
  }
  const platform::Asset* find(std::string_view path) const override {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i] != path) continue;
      assets[i] = {paths[i], "text/html; charset=utf-8", packed[i].data(), packed[i].size()};
      return &assets[i];
    }
    return nullptr;
  }
  std::vector<std::vector<std::uint8_t>> packed;
  std::vector<std::string> paths;
  mutable platform::Asset assets[2];
};

// A bridge with a running main loop, torn down at the end of the test.
struct Bridge {
  explicit Bridge(BridgeOptions options) {
    std::string error;
    shell = make_bridge_shell("KEY-0123456789abcdef", pages, std::move(options), error);
    if (!shell) throw std::runtime_error(error);
    auto base = bridge_base_url(*shell);
    port = static_cast<std::uint16_t>(std::stoi(base.substr(17, base.find('/', 17) - 17)));
    prefix = base.substr(base.find("/t/"));
    token = prefix.substr(3);
    loop = std::thread([this] { shell->pump_until([this] { return done.load(); }); });
  }
  ~Bridge() {
    done = true;
    loop.join();
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port); }

  Pages pages;
  std::unique_ptr<platform::Shell> shell;
  std::uint16_t port = 0;
  std::string prefix, token;
  std::atomic<bool> done{false};
  std::thread loop;
};

// A client socket whose reads give up after 30 s, so a server that fails to
// end a connection fails the test instead of hanging it. The bound is wide
// because a fully loaded test machine can keep the bridge's threads waiting
// for seconds; a server that never closes fails just the same.
tcp::socket connect(boost::asio::io_context& io, std::uint16_t port) {
  tcp::socket s(io);
  s.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  timeval limit{30, 0};
  ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return s;
}

// Reads until the server closes; success when it did, else what the read
// saw instead (a time-out, or another error) and after how long.
testing::AssertionResult closed_by_server(tcp::socket& s) {
  auto start = std::chrono::steady_clock::now();
  char byte;
  ssize_t n;
  do n = ::recv(s.native_handle(), &byte, 1, 0);
  while (n > 0 || (n < 0 && errno == EINTR));
  if (n == 0 || errno == ECONNRESET) return testing::AssertionSuccess();
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return testing::AssertionFailure() << "not closed by the server: read failed with errno " << errno << " ("
                                     << std::strerror(errno) << ") after " << waited.count() << " ms";
}

http::response<http::string_body> get(Bridge& b, const std::string& target,
                                      std::vector<std::pair<std::string, std::string>> headers = {}) {
  boost::asio::io_context io;
  auto s = connect(io, b.port);
  http::request<http::string_body> req{http::verb::get, target, 11};
  req.set(http::field::host, b.host());
  for (auto& [k, v] : headers) req.set(k, v);
  http::write(s, req);
  beast::flat_buffer buf;
  http::response<http::string_body> res;
  http::read(s, buf, res);
  return res;
}

TEST(BridgeLimits, RequestWithoutTokenIsRefusedOnItsHead) {
  Bridge b({});
  boost::asio::io_context io;
  auto s = connect(io, b.port);
  // 200 MB announced, none sent: the answer must come from the head alone.
  std::string head = "POST /__ipc/echo HTTP/1.1\r\nHost: " + b.host() +
                     "\r\nContent-Type: application/json\r\nContent-Length: 200000000\r\n\r\n";
  boost::asio::write(s, boost::asio::buffer(head));
  beast::flat_buffer buf;
  http::response<http::string_body> res;
  boost::system::error_code ec;
  http::read(s, buf, res, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(res.result_int(), 403);
  EXPECT_EQ(res.body(), "missing or wrong token");
  EXPECT_TRUE(closed_by_server(s));
}

TEST(BridgeLimits, HalfSentAndIdleConnectionsAreEnded) {
  BridgeOptions options;
  options.request_timeout = std::chrono::milliseconds(300);
  Bridge b(options);
  boost::asio::io_context io;
  auto half = connect(io, b.port);
  boost::asio::write(half, boost::asio::buffer(std::string("GET " + b.prefix + "/connections.html HTTP/1.1\r\nHo")));
  auto silent = connect(io, b.port);
  EXPECT_TRUE(closed_by_server(half));
  EXPECT_TRUE(closed_by_server(silent));
  // A complete request still gets its answer.
  EXPECT_EQ(get(b, b.prefix + "/connections.html").result_int(), 200);
}

TEST(BridgeLimits, ConnectionsBeyondTheLimitAreClosed) {
  BridgeOptions options;
  options.max_connections = 3;
  Bridge b(options);
  boost::asio::io_context io;
  std::vector<tcp::socket> held;
  for (int i = 0; i < 3; ++i) held.push_back(connect(io, b.port));
  // Make sure all three are being served before the fourth arrives.
  for (auto& s : held) {
    std::string req = "GET " + b.prefix + "/connections.html HTTP/1.1\r\nHost: " + b.host() + "\r\n\r\n";
    boost::asio::write(s, boost::asio::buffer(req));
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(s, buf, res);
    EXPECT_EQ(res.result_int(), 200);
  }
  auto extra = connect(io, b.port);
  EXPECT_TRUE(closed_by_server(extra));
  held.clear();
  // Once they are gone, new connections are served again.
  int status = 0;
  for (int i = 0; i < 100 && status != 200; ++i) {
    boost::system::error_code ec;
    try {
      status = get(b, b.prefix + "/connections.html").result_int();
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_EQ(status, 200);
}

// Connection threads must not outlive the bridge: one left blocked on an open
// connection would later touch freed memory, or count its end against the
// next bridge built at the same address (which then let a connection past
// its limit).
TEST(BridgeLimits, ABridgeThatGoesAwayEndsItsConnectionsFirst) {
  boost::asio::io_context io;
  tcp::socket idle(io), half(io);
  {
    Bridge b({});
    idle = connect(io, b.port);
    half = connect(io, b.port);
    boost::asio::write(half, boost::asio::buffer(std::string("GET " + b.prefix + "/connections.html HTTP/1.1\r\nHo")));
    EXPECT_EQ(get(b, b.prefix + "/connections.html").result_int(), 200);
  }
  EXPECT_TRUE(closed_by_server(idle));
  EXPECT_TRUE(closed_by_server(half));
  // And a new bridge counts only its own connections.
  BridgeOptions options;
  options.max_connections = 1;
  Bridge again(options);
  EXPECT_EQ(get(again, again.prefix + "/connections.html").result_int(), 200);
}

TEST(BridgeLimits, TokenCookieIsMatchedByName) {
  Bridge b({});
  struct Case { std::string cookie; unsigned status; };
  for (const auto& c : {Case{"velmorine_token=" + b.token, 200}, Case{"a=1; velmorine_token=" + b.token, 200},
                        Case{"xvelmorine_token=" + b.token, 403}, Case{"a=velmorine_token=" + b.token, 403},
                        Case{"velmorine_token=" + b.token + "x", 403}, Case{"velmorine_token=", 403}}) {
    EXPECT_EQ(get(b, "/connections.html", {{"Cookie", c.cookie}}).result_int(), c.status) << c.cookie;
  }
}

std::string percent_encode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    runtime::append_hex_byte(out, c, runtime::HexCase::Upper);
  }
  return out;
}

// The start-up script of a database window, run by Node, gives back the
// record byte for byte, whatever line terminators or quotes it holds.
TEST(BridgeLimits, ConnectionRecordOfAnyTextGivesAScriptThatParses) {
  Bridge b({});
  test_support::TempDir dir;
  for (std::string record : {std::string(R"({"cid":"c1","name":"a\b'c"})"), std::string("{\"cid\":\"c2\",\"name\":\"l\nf\rcr\"}"),
                             std::string("{\"cid\":\"c3\",\"name\":\"\xE2\x80\xA8\xE2\x80\xA9 \\' ' \\\\\"}")}) {
    auto page = get(b, b.prefix + "/database.html?connection=" + percent_encode(record));
    ASSERT_EQ(page.result_int(), 200);
    auto at = page.body().find("/__bridge/");
    ASSERT_NE(at, std::string::npos);
    auto script = get(b, b.prefix + "/__bridge/" + page.body().substr(at + 10, 24) + ".js");
    ASSERT_EQ(script.result_int(), 200);
    auto start = script.body().find("window.__CONNECTION = '");
    ASSERT_NE(start, std::string::npos);
    auto file = dir.path() / "init.js";
    std::ofstream(file, std::ios::binary) << "const window = {};\n"
                                          << script.body().substr(start)
                                          << "\nprocess.stdout.write(window.__CONNECTION);\n";
    auto out = dir.path() / "out.txt";
    std::string command = "node " + file.string() + " > " + out.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << script.body().substr(start);
    std::ifstream in(out, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, record);
  }
}

}  // namespace
}  // namespace velmorine::platform_bridge
