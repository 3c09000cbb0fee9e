// The back end's asynchronous HTTP client, for the engines that speak HTTP.
//
//   http::Client client({.connect_timeout = 10s});
//   http::Request request{.method = "POST", .url = "http://127.0.0.1:8123/", .body = "SELECT 1"};
//   request.headers.push_back({"X-ClickHouse-User", "default"});
//   auto response = co_await client.send(std::move(request));
//   if (!response) co_return fail(http::describe_http_error(response.error()));
//   if (auto failed = http::status_failure(*response)) ...   // 4xx/5xx as a failure, when wanted
//
// A Client is a shared handle: copies use the same connections (kept alive
// between requests) and the same transfer thread, which stops when the last
// copy goes; a request still running then completes with a Request failure.
// Every send completes on the awaiting task's executor, so the engine's own
// state needs no lock against the transfer thread.
#pragma once

#include <http/error.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmorine::http {

using Header = std::pair<std::string, std::string>;

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;  // sent when not empty, or always for POST/PUT/PATCH
  // Basic authentication, when given: user and password.
  std::optional<std::pair<std::string, std::string>> basic_auth;
  // The whole exchange's limit; the client's when absent.
  std::optional<std::chrono::milliseconds> timeout;
};

struct Response {
  std::uint16_t status = 0;
  std::vector<Header> headers;  // of the final response, in arrival order
  std::string body;             // decoded when the server compressed it
  std::string url;              // the final URL, after redirections

  // The first header of that name, compared without case.
  const std::string* header(std::string_view name) const;
};

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // The whole exchange's limit; zero for none.
  std::chrono::milliseconds timeout{0};
  // Redirections followed (http and https only); zero follows none.
  long max_redirections = 10;
  // Certificates are checked unless the connection's settings say otherwise.
  bool accept_invalid_certs = false;
  std::string user_agent = "Velmorine";
};

class Client {
 public:
  explicit Client(ClientOptions options = {});

  // Never throws; a transport failure is an HttpFailure whose class, chain of
  // causes and URL describe_http_error renders. Any status is a response.
  awaitable<Result<Response, HttpFailure>> send(Request request) const;

  const ClientOptions& options() const;

  class Transport;

 private:
  std::shared_ptr<Transport> transport_;
};

// A status failure for a 4xx or 5xx response (with its URL); none otherwise.
std::optional<HttpFailure> status_failure(const Response& response);

}  // namespace velmorine::http
