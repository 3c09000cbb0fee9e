/*
 * Accepts one loopback connection, runs a coroutine script on it and supplies the byte strings
 * such a script sends. The constructor listens and spawns the accepting coroutine on the shared
 * test runtime, and the destructor waits for that coroutine through its future. The message
 * builders return complete frames, which a script can join and send in one write or byte by byte.
 * Integers are big-endian, and a message's length counts itself but not the type byte.
 */
#include "support/fake_server.hpp"

#include "support/run.hpp"

#include <cstring>

namespace velmorine::pgsq::testing {

FakeServer::FakeServer(Script script) {
  auto ex = test_runtime().executor();
  // Port 0 lets the system pick a free port, read back below. Listening starts here, so a client
  // may connect before the coroutine has reached its accept.
  acceptor_ = std::make_shared<tcp::acceptor>(ex, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  port_ = acceptor_->local_endpoint().port();
  // The lambda captures nothing and takes what it needs as parameters. Parameters live in the
  // coroutine frame, while captures would be gone once the constructor returns.
  auto body = [](std::shared_ptr<tcp::acceptor> acceptor, Script script) -> awaitable<void> {
    auto [ec, socket] = co_await acceptor->async_accept(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    try {
      co_await script(std::move(socket));
    } catch (const std::exception&) {
      // the client hung up in the middle of the script
    }
  };
  done_ = asio::co_spawn(ex, body(acceptor_, std::move(script)), asio::use_future);
}

FakeServer::~FakeServer() {
  // Closing cancels an accept still waiting, so a server nobody connected to can end. A script
  // already running is not interrupted, and the wait below lasts until it returns.
  asio::post(acceptor_->get_executor(), [a = acceptor_] {
    boost::system::error_code ignored;
    a->close(ignored);
  });
  done_.wait();
}

std::string be32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}
std::string be16(std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  return {char(u >> 8), char(u)};
}
// frame('Z', "I") carries the length 5 and is 6 bytes long.
std::string frame(char type, const std::string& body) {
  return std::string(1, type) + be32(static_cast<std::int32_t>(body.size() + 4)) + body;
}

awaitable<void> send(tcp::socket& s, std::string bytes) {
  co_await asio::async_write(s, asio::buffer(bytes), asio::use_awaitable);
}

awaitable<void> send_trickled(tcp::socket& s, std::string bytes) {
  for (char c : bytes) {
    co_await asio::async_write(s, asio::buffer(&c, 1), asio::use_awaitable);
    asio::steady_timer t(s.get_executor(), std::chrono::microseconds(200));
    co_await t.async_wait(asio::use_awaitable);
  }
}

awaitable<std::string> read_untyped(tcp::socket& s) {
  char len[4];
  co_await asio::async_read(s, asio::buffer(len), asio::use_awaitable);
  // Going through uint8_t keeps a byte above 127 from being sign-extended over the higher ones.
  // The length includes its own four bytes, so a length of 8 leaves a body of 4.
  std::uint32_t n = (std::uint8_t(len[0]) << 24) | (std::uint8_t(len[1]) << 16) | (std::uint8_t(len[2]) << 8) |
                    std::uint8_t(len[3]);
  std::string body(n - 4, '\0');
  co_await asio::async_read(s, asio::buffer(body), asio::use_awaitable);
  co_return body;
}

awaitable<std::pair<char, std::string>> read_typed(tcp::socket& s) {
  char type;
  co_await asio::async_read(s, asio::buffer(&type, 1), asio::use_awaitable);
  std::string body = co_await read_untyped(s);
  co_return std::make_pair(type, std::move(body));
}

awaitable<void> drain(tcp::socket& s) {
  char buf[256];
  for (;;) {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
  }
}

std::string auth(std::int32_t code, const std::string& rest) { return frame('R', be32(code) + rest); }
std::string auth_ok() { return auth(0); }
std::string ready(char status) { return frame('Z', std::string(1, status)); }
std::string error_response(const std::vector<std::pair<char, std::string>>& fields) {
  std::string body;
  // Each field is a code, its text and a zero byte, and one more zero byte ends the list: 'C' with
  // "42P01" gives a body of 8 bytes.
  for (const auto& [code, text] : fields) body += std::string(1, code) + text + '\0';
  return frame('E', body + '\0');
}
// The explicit 9 is needed because the literal holds a zero byte, at which a plain conversion
// would stop.
std::string notice(const std::string& text) { return frame('N', std::string("SNOTICE\0M", 9) + text + '\0' + '\0'); }
std::string parameter_status(const std::string& name, const std::string& value) {
  return frame('S', name + '\0' + value + '\0');
}
std::string row_description(const std::vector<std::pair<std::string, std::uint32_t>>& columns) {
  std::string body = be16(static_cast<std::int16_t>(columns.size()));
  for (const auto& [name, oid] : columns) {
    body += name + '\0' + be32(0) + be16(0) + be32(static_cast<std::int32_t>(oid)) + be16(-1) + be32(-1) + be16(0);
  }
  return frame('T', body);
}
std::string data_row(const std::vector<const char*>& cells) {
  std::string body = be16(static_cast<std::int16_t>(cells.size()));
  for (const char* c : cells) {
    if (!c) {
      // A length of -1 with no bytes after it means NULL, while an empty string is sent with
      // length 0.
      body += be32(-1);
    } else {
      body += be32(static_cast<std::int32_t>(std::strlen(c))) + c;
    }
  }
  return frame('D', body);
}
std::string command_complete(const std::string& tag) { return frame('C', tag + '\0'); }

std::map<std::string, std::string> startup_params(const std::string& body) {
  std::map<std::string, std::string> params;
  std::size_t at = 4;
  // An empty name ends the list. With "user\0bob\0\0" after the version word, the name ends at 8
  // and the value at 12, and the zero byte at 13 stops the loop.
  while (at < body.size() && body[at] != '\0') {
    auto name_end = body.find('\0', at);
    auto value_end = body.find('\0', name_end + 1);
    params[body.substr(at, name_end - at)] = body.substr(name_end + 1, value_end - name_end - 1);
    at = value_end + 1;
  }
  return params;
}

}  // namespace velmorine::pgsq::testing
