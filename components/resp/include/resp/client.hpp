// One connection to a Redis server that opens itself again after a loss.
//
// Requests are pipelines: every command of one request is written in one
// piece and its replies are read in order before the next request goes out,
// so nothing of another caller comes between a request's commands (a SELECT
// and the command behind it stay together). Callers on many tasks may share
// one client; their requests take turns on the connection.
//
// Every (re)connect runs the same handshake: TCP (or the caller's connector,
// such as an SSH tunnel's channel), TLS over it when asked, HELLO 3 with the
// credentials, then SELECT of the client's database when it has one; a
// connection whose SELECT fails is dropped, so no command ever runs in a
// database other than the one it was meant for.
//
// Limits: a connection attempt (resolve, connect, TLS, handshake) gets
// `connect_timeout`; a request fails when the server sends nothing for
// `idle_timeout` while its replies are outstanding, and the connection is
// then dropped (its late replies could not be matched any more).
#pragma once

#include <runtime/abort_signal.hpp>

#include <resp/command.hpp>
#include <resp/error.hpp>
#include <resp/parser.hpp>
#include <resp/reply.hpp>

#include <net/tls.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::resp {

// Opens the byte stream that stands in for the TCP connection; its error text
// is shown as it is. Called once per (re)connect.
using Connector = std::function<awaitable<Result<net::Stream, std::string>>()>;

struct ClientOptions {
  std::string host = "localhost";
  Connector connector;                 // TCP to host and port when empty
  std::uint16_t port = 6379;
  std::optional<net::TlsOptions> tls;  // TLS when present
  std::optional<std::string> username;  // sent only together with a password ("default" when absent)
  std::optional<std::string> password;
  std::optional<std::string> select;    // database selected after every handshake
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds idle_timeout{500};
  // The connection's owner ends it through this signal whatever the server
  // does: every stream opened with these options (reconnections too) is
  // registered, and none opens once it fired.
  std::shared_ptr<runtime::AbortSignal> abort;
};

// Where the elements of one reply of a pipeline go instead of its Reply:
// `sink` receives those of the reply to command `reply` (see
// Parser::stream_to); the sink must outlive the request.
struct StreamTo {
  std::size_t reply = 0;
  ElementSink* sink = nullptr;
};

class Client : public std::enable_shared_from_this<Client> {
 public:
  // Opens the first connection; fails if it cannot be made.
  static awaitable<Result<std::shared_ptr<Client>, RespError>> open(ClientOptions options);

  // Sends the pipeline and returns one reply per command, error replies
  // included as replies.
  // `idle` replaces the client's idle limit for this request (a command the
  // server needs long to answer before its first byte, such as reading a
  // whole large value).
  // `stream` hands one reply's elements to a sink as they arrive.
  awaitable<Result<std::vector<Reply>, RespError>> send(std::vector<Command> pipeline, ParseLimits limits = {},
                                                        std::optional<std::chrono::milliseconds> idle = {},
                                                        std::optional<StreamTo> stream = {});

  // The same, but an error reply fails the request: with the server's text
  // for a single command, the pipeline text for several.
  awaitable<Result<std::vector<Reply>, RespError>> request(std::vector<Command> pipeline, ParseLimits limits = {},
                                                           std::optional<std::chrono::milliseconds> idle = {},
                                                           std::optional<StreamTo> stream = {});

  // Closes the connection; the next request opens it again.
  void close();

  const ClientOptions& options() const { return options_; }

  struct State;
  explicit Client(ClientOptions options, asio::any_io_executor ex);
  ~Client();

 private:
  ClientOptions options_;
  std::shared_ptr<State> state_;
};

}  // namespace velmorine::resp
