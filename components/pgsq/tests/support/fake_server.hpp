// A scripted PostgreSQL server on loopback for what a real server never sends:
// bad lengths, odd SSL answers, forged SCRAM replies. Each server accepts one
// connection and runs its script on it.
#pragma once

#include <runtime/asio.hpp>

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmorine::pgsq::testing {

using tcp = asio::ip::tcp;
using Script = std::function<awaitable<void>(tcp::socket)>;

class FakeServer {
 public:
  explicit FakeServer(Script script);
  ~FakeServer();
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;
  std::shared_ptr<tcp::acceptor> acceptor_;
  std::future<void> done_;
};

// Wire helpers for scripts.
std::string be32(std::int32_t v);
std::string be16(std::int16_t v);
std::string frame(char type, const std::string& body);  // type, length, body
awaitable<void> send(tcp::socket& s, std::string bytes);
// Sends the bytes one at a time, each in its own write.
awaitable<void> send_trickled(tcp::socket& s, std::string bytes);
// The start-up packet (length-prefixed, no type byte): its body after the length.
awaitable<std::string> read_untyped(tcp::socket& s);
// One typed frontend message: (type, body).
awaitable<std::pair<char, std::string>> read_typed(tcp::socket& s);
// Waits until the client closes the connection.
awaitable<void> drain(tcp::socket& s);

std::string auth(std::int32_t code, const std::string& rest = {});
std::string auth_ok();
std::string ready(char status = 'I');
std::string error_response(const std::vector<std::pair<char, std::string>>& fields);
std::string notice(const std::string& text);
std::string parameter_status(const std::string& name, const std::string& value);
std::string row_description(const std::vector<std::pair<std::string, std::uint32_t>>& columns);
std::string data_row(const std::vector<const char*>& cells);  // nullptr: NULL
std::string command_complete(const std::string& tag);

// Start-up parameters of a StartupMessage body (after the version word).
std::map<std::string, std::string> startup_params(const std::string& body);

}  // namespace velmorine::pgsq::testing
