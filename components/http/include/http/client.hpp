// The back end's asynchronous HTTP client, for the engines that speak HTTP.
//
//   http::Client client({.connect_timeout = 10s});
//   http::Request request{.method = "POST", .url = "http://127.0.0.1:8123/", .body = "SELECT 1"};
//   request.headers.append("X-ClickHouse-User", "default");
//   auto response = co_await client.send(std::move(request));
//   if (!response) co_return fail(http::describe_http_error(response.error()));
//   if (auto failed = http::status_failure(*response)) ...   // 4xx/5xx as a failure, when wanted
//
// A Client is a shared handle: copies use the same connections (kept alive
// between requests) and the same transfer thread, which stops when the last
// copy goes; a request still running then completes with a Request failure.
// Every send completes on the awaiting task's executor, so the engine's own
// state needs no lock against the transfer thread.
//
// Cancelling the awaiting task (its cancellation slot) ends a running
// request at once: the transfer is dropped, its connection closed, and the
// send completes with a Request failure marked `cancelled`.
//
// A client that serves a window's connection ends with it (`end_with`):
// once the connection's abort signal fires, every request of the client,
// queued or running, ends the same way, and no later request goes out.
//
// With `tunnel` set, every connection goes through the SSH tunnel: a loopback
// forward per target host and port (opened on first use, kept while the
// client lives) that libcurl is pointed at with CONNECT_TO, so the name is
// never looked up here and TLS still checks it; proxy settings of the
// environment are ignored then. Without a tunnel libcurl follows them.
#pragma once

#include <connection_config/proxy.hpp>
#include <http/body_stream.hpp>
#include <http/error.hpp>
#include <http/headers.hpp>
#include <runtime/abort_signal.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmorine::http {

struct Response;

struct Request {
  std::string method = "GET";
  std::string url;
  // The path goes out exactly as written: "." and ".." segments stay, since
  // a signature or a key inside the path covers them. True lets libcurl
  // resolve them first, the way a browser reads a URL a page gives.
  bool resolve_dot_segments = false;
  HeaderMap headers;
  std::string body;  // sent when not empty, or always for POST/PUT/PATCH
  // Basic authentication, when given: user and password.
  std::optional<std::pair<std::string, std::string>> basic_auth;
  // The whole exchange's limit; the client's when absent.
  std::optional<std::chrono::milliseconds> timeout;
  // The largest response body taken; the client's when absent.
  std::optional<std::size_t> max_body_bytes;
  // The body streamed from this file in place of `body` (read from its start
  // again when the transfer needs it again); the file must exist when sent.
  std::optional<std::string> body_file;
  // A 2xx response's body is written into this file (created or truncated
  // when the first byte arrives, or at the end for an empty body) in place
  // of `body`; other statuses keep their body in memory and touch no file.
  // On a failure the file holds what arrived; removing it is the caller's.
  std::optional<std::string> save_body_to;
  // A 2xx body longer than this is not read on: the transfer stops and the
  // response comes back with its headers, an empty body and `body_dropped`.
  std::optional<std::size_t> keep_body_up_to;
  // Takes the body piece by piece as it arrives (on the client's transfer
  // thread) instead of keeping it in `Response::body`; the status of the
  // response comes with each piece. False ends the transfer with a Body
  // failure: the receiver has its own reason, which it keeps.
  std::function<bool(std::uint16_t status, std::string_view piece)> body_sink;
  // Takes the body as it arrives through a bounded buffer (see
  // body_stream.hpp) instead of `Response::body`, whatever the status.
  std::shared_ptr<BodyStream> stream;
  // Called once on the transfer thread when the final response's head is in,
  // before any of its body: status, reason, headers and URL, an empty body.
  std::function<void(Response head)> on_head;

  // Redirections this request follows, in place of the client's.
  std::optional<long> max_redirections;
  // A redirection to another origin (scheme, host or port) is not followed:
  // that response is the answer, with its head and an empty body. For a
  // request whose headers carry credentials meant for one origin (libcurl
  // itself holds back only Authorization and Cookie on a change of host).
  bool stay_on_origin = false;
  // The connect limit of this request, in place of the client's.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // When set, the body is posted as given, empty too, for any method but GET
  // and HEAD (true), or not at all (false), and it carries no Content-Type
  // but the caller's: a browser's framing. When absent the client decides:
  // a PUT or a body file is an upload, a non-empty body or a POST or PATCH
  // is posted, and libcurl labels a posted body as a form.
  std::optional<bool> posts_body;
};

struct Response {
  std::uint16_t status = 0;
  std::string reason;           // the status line's reason phrase; empty over HTTP/2
  HeaderMap headers;            // of the final response, in arrival order
  std::string body;             // decoded when the server compressed it
  std::string url;              // the final URL, after redirections
  std::uint64_t saved_bytes = 0; // written into `save_body_to`
  bool body_dropped = false;     // longer than `keep_body_up_to`

  // The first header of that name, compared without case.
  const std::string* header(std::string_view name) const { return headers.first(name); }
  // All values of the name, in arrival order.
  std::vector<std::string_view> header_values(std::string_view name) const { return headers.all(name); }
};

// The largest response body a client keeps in memory unless its options
// say otherwise: a broken or hostile server cannot make it hold more.
inline constexpr std::size_t default_max_body_bytes = 512u * 1024 * 1024;

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // The whole exchange's limit; zero for none.
  std::chrono::milliseconds timeout{0};
  // A transfer that moves no byte for this long fails as timed out; zero for none.
  std::chrono::seconds idle_timeout{0};
  // Redirections followed (http and https only); zero follows none.
  long max_redirections = 10;
  // Certificates are checked unless the connection's settings say otherwise.
  bool accept_invalid_certs = false;
  std::string user_agent = "Velmorine";
  // A PEM bundle that replaces the system's trusted roots, when given.
  std::optional<std::string> ca_file;
  // A larger response body kept in memory fails the request (kind "body",
  // marked body_too_large); zero for no limit. A body given to `body_sink`
  // or saved to a file is bounded by its receiver.
  std::size_t max_body_bytes = default_max_body_bytes;
  // Whether a connection is kept open for the client's next request; when
  // not, every request opens (and afterwards closes) one of its own.
  bool keep_idle_connections = true;
  // Every connection through this SSH tunnel (see above).
  std::optional<connection_config::SshProxyConfig> tunnel;
};

class Client {
 public:
  explicit Client(ClientOptions options = {});

  // Never throws; a transport failure is an HttpFailure whose class, chain of
  // causes and URL describe_http_error renders. Any status is a response.
  awaitable<Result<Response, HttpFailure>> send(Request request) const;

  const ClientOptions& options() const;

  // Ties every copy of the client to the connection's abort signal (see
  // above); nothing when `abort` is absent.
  void end_with(const std::shared_ptr<runtime::AbortSignal>& abort) const;

  class Transport;
  struct Tunnels;

 private:
  std::shared_ptr<Transport> transport_;
  std::shared_ptr<Tunnels> tunnels_;  // with a tunnel only
};

// Ends the transfers of every client in the process: each one queued or
// running completes with the shut-down failure, and later sends fail at once.
// A background request (a session closed in passing) can keep its client
// alive past the commands; the process calls this before it stops the
// runtime, so no completion is posted to a worker pool that is gone.
void stop_all_transfers();

// A status failure for a 4xx or 5xx response (with its URL); none otherwise.
std::optional<HttpFailure> status_failure(const Response& response);

}  // namespace velmorine::http
