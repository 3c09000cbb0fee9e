/*
 * Sends pipelines of commands over one connection and returns one reply for each command, in
 * order. `send` moves to the state's strand, waits for its turn, connects and shakes hands when
 * there is no stream, then writes the whole pipeline and reads until the replies are complete.
 * `request` does the same and turns top-level error replies into a failure. A write or read that
 * fails drops the connection, and the next `send` opens a new one.
 */
#include <resp/client.hpp>

#include <net/io_cause.hpp>
#include <net/tcp.hpp>
#include <runtime/async_mutex.hpp>

#include <boost/asio/ssl/error.hpp>

#include <algorithm>
#include <cstring>

namespace velmorine::resp {

using namespace asio::experimental::awaitable_operators;

// Everything below runs on the state's strand, so the watchdog's callback
// never races the coroutine that uses the stream.
struct Client::State {
  // The timer is built on the strand, so its callback runs there too; `strand` must stay declared
  // before `timer`, as members are built in that order.
  explicit State(asio::any_io_executor ex) : strand(asio::make_strand(ex)), timer(strand) {}

  asio::strand<asio::any_io_executor> strand;
  // Held for a whole exchange, the connect included: replies carry no id, so two interleaved
  // pipelines could not be told apart.
  runtime::AsyncMutex turn;
  net::Stream stream;
  Parser parser;
  // Received bytes: [in_pos, in_end) are not parsed yet. The buffer keeps
  // its size between reads, so a read never first clears the room it fills.
  std::vector<char> in;
  std::size_t in_pos = 0;
  std::size_t in_end = 0;
  asio::steady_timer timer;
  std::uint64_t watch_generation = 0;
  // Set by the watchdog before it closes the stream, so the waiting coroutine can tell a timeout
  // from other failures. Only `arm` clears it, which is why it can still be read after `disarm`.
  bool timed_out = false;

  // Stream, parser and unread bytes belong to one connection and go together: a leftover byte
  // would be parsed as the start of the next connection's first reply. The new parser has default
  // limits, which `exchange` replaces on each call.
  void drop() {
    stream.close();
    stream = net::Stream();
    parser = Parser();
    in = {};
    in_pos = 0;
    in_end = 0;
  }

  // Closes the stream when `limit` passes before the next `disarm`.
  void arm(std::chrono::milliseconds limit) {
    const std::uint64_t gen = ++watch_generation;
    timed_out = false;
    timer.expires_after(limit);
    timer.async_wait([this, gen](boost::system::error_code ec) {
      // Say `arm` took number 5 and `disarm` moved on to 6: a callback that was already queued
      // when the timer was cancelled arrives without an error, sees 5 against 6 and leaves the
      // stream alone.
      if (ec || gen != watch_generation) return;
      timed_out = true;
      stream.close();
    });
  }
  void disarm() {
    ++watch_generation;
    timer.cancel();
  }
};

namespace {

RespError io_error(std::string_view what, const boost::system::error_code& ec) {
  const auto cause = net::stream_failure_cause(ec);
  // A peer that ends the connection without closing TLS first gives `stream_truncated`; for the
  // caller that is the same event as a plain end of stream.
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
    return RespError::other(ErrorKind::Io, what, "connection closed by the server").because(cause);
  return RespError::other(ErrorKind::Io, what, ec.message()).because(cause);
}

using Clock = std::chrono::steady_clock;

// How long the next wait may take: the idle limit, and never past the
// deadline of the whole exchange when there is one (a handshake: a server
// that trickles its answer a byte at a time must not hold a connect for
// longer than the connect's limit).
std::chrono::milliseconds wait_limit(std::chrono::milliseconds idle, std::optional<Clock::time_point> deadline) {
  if (!deadline) return idle;
  // Rounded up, so the wait does not end just before the deadline and miss the callers' `now >=
  // deadline` test. With an idle limit of 5000 ms and 1200 ms left the result is 1200; past the
  // deadline it is 0 and the timer fires at once.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), idle);
}

RespError connect_timed_out() {
  return RespError::other(ErrorKind::Io, "Failed to connect", "timed out").because(runtime::FailureCause::Timeout);
}

// Takes `bytes` by value so that the coroutine owns them across its suspensions. The limit starts
// anew for each partial write, so a slow server that keeps taking data is not cut off unless there
// is a deadline.
awaitable<Result<void, RespError>> write_all(Client::State& s, std::string bytes, std::chrono::milliseconds limit,
                                             std::optional<Clock::time_point> deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    s.arm(wait_limit(limit, deadline));
    auto n = co_await s.stream.write_some(asio::buffer(bytes.data() + done, bytes.size() - done));
    s.disarm();
    // The timeout is looked at before `n`, since the watchdog's close would otherwise be reported
    // as a plain network error; the deadline comes first because it has its own text.
    if (s.timed_out && deadline && Clock::now() >= *deadline) co_return fail(connect_timed_out());
    if (s.timed_out)
      co_return fail(RespError::other(ErrorKind::Io, "Request timed out", "the server took no data")
                         .because(runtime::FailureCause::Timeout));
    if (!n) co_return fail(io_error("Failed to send the request", n.error()));
    done += *n;
  }
  co_return Result<void, RespError>{};
}

// Reads until `count` top-level replies are complete.
awaitable<Result<std::vector<Reply>, RespError>> read_replies(Client::State& s, std::size_t count,
                                                              std::chrono::milliseconds idle,
                                                              std::optional<Clock::time_point> deadline) {
  std::vector<Reply> out;
  out.reserve(count);
  constexpr std::size_t chunk = 256 * 1024;
  for (;;) {
    // Parse what is buffered before reading: bytes may be left from before, and waiting for more
    // when the replies are already here would end in a timeout. With a `count` of 0 and an empty
    // buffer the loop returns without any read.
    if (s.in_pos < s.in_end) {
      std::string_view pending(s.in.data() + s.in_pos, s.in_end - s.in_pos);
      auto used = s.parser.feed(pending, out);
      if (!used) co_return fail(RespError::other(ErrorKind::Parse, "Invalid reply from the server", used.error().text));
      s.in_pos += *used;
    }
    if (s.in_pos == s.in_end) {
      s.in_pos = s.in_end = 0;
      // A buffer grown for one long value is not kept for the small ones after it.
      if (s.in.size() > 4 * chunk) s.in = std::vector<char>();
    }
    if (out.size() >= count) {
      // Replies are matched to commands by position alone, so one too many, an unasked push
      // included, makes the whole set unusable.
      if (out.size() > count)
        co_return fail(RespError::other(ErrorKind::Client, "Unexpected reply from the server")
                           .because(runtime::FailureCause::Protocol));
      co_return out;
    }
    // Keep the unread tail (part of one element) at the front, then read
    // more behind it; the buffer grows only for a value longer than its room.
    if (s.in_pos > 0) {
      std::memmove(s.in.data(), s.in.data() + s.in_pos, s.in_end - s.in_pos);
      s.in_end -= s.in_pos;
      s.in_pos = 0;
    }
    // Leaves at least half a chunk of room, so a read is never offered an empty buffer. An empty
    // buffer becomes 256 KiB; one of 256 KiB with a 200 KiB tail has 56 KiB left, under the 128
    // KiB mark, and doubles to 512 KiB.
    if (s.in.size() - s.in_end < chunk / 2) s.in.resize(std::max(s.in.size() * 2, s.in_end + chunk));
    // Armed for each read, so a long reply may take any time as long as no single gap exceeds the
    // idle limit.
    s.arm(wait_limit(idle, deadline));
    auto n = co_await s.stream.read_some(asio::buffer(s.in.data() + s.in_end, s.in.size() - s.in_end));
    s.disarm();
    if (s.timed_out) {
      if (deadline && Clock::now() >= *deadline) co_return fail(connect_timed_out());
      co_return fail(RespError::other(ErrorKind::Io, "Reply timed out",
                                      "no data for " + std::to_string(idle.count()) + " ms")
                         .because(runtime::FailureCause::Timeout));
    }
    if (!n) co_return fail(io_error("Failed to read the reply", n.error()));
    s.in_end += *n;
  }
}

awaitable<Result<std::vector<Reply>, RespError>> exchange(Client::State& s, std::vector<Command> pipeline,
                                                          ParseLimits limits, std::chrono::milliseconds idle,
                                                          std::optional<Clock::time_point> deadline = {},
                                                          std::optional<StreamTo> stream = {}) {
  s.parser.set_limits(limits);
  // The index counts the replies of this exchange, since `read_replies` starts with an empty list:
  // 0 is the reply to the pipeline's first command.
  if (stream) s.parser.stream_to(stream->sink, stream->reply);
  const std::size_t count = pipeline.size();
  auto wrote = co_await write_all(s, encode(pipeline), idle, deadline);
  if (!wrote) {
    s.parser.stream_to(nullptr, 0);
    s.drop();
    co_return fail(std::move(wrote.error()));
  }
  auto replies = co_await read_replies(s, count, idle, deadline);
  // The sink is the caller's and may not outlive this call, so the parser must let go of it on
  // success as well as on failure.
  s.parser.stream_to(nullptr, 0);
  // A failed read leaves the stream somewhere inside a reply: start afresh.
  if (!replies) s.drop();
  co_return replies;
}

awaitable<Result<net::Stream, RespError>> open_stream(ClientOptions options) {
  if (options.abort && options.abort->fired())
    co_return fail(RespError::other(ErrorKind::Io, "Failed to connect",
                                    std::make_error_code(std::errc::connection_aborted).message()));
  Result<net::Stream, std::string> tcp = fail(std::string());
  if (options.connector) {
    tcp = co_await options.connector();
  } else {
    auto direct = co_await net::tcp_connect(options.host, options.port, options.abort);
    if (direct) tcp = std::move(*direct);
    else tcp = fail(direct.error().message());
  }
  if (!tcp) co_return fail(RespError::other(ErrorKind::Io, "Failed to connect", tcp.error()));
  if (options.abort) {
    // Taken here because the TLS step moves the TCP stream away.
    if (auto end = tcp->ender()) options.abort->watch(std::move(end));
  }
  if (!options.tls) co_return std::move(*tcp);
  auto tls = co_await net::tls_connect(std::move(*tcp), *options.tls);
  if (!tls) co_return fail(RespError::other(ErrorKind::Io, "TLS handshake failed", tls.error().message()));
  co_return std::move(*tls);
}

// HELLO comes first and SELECT, if any, second; `connect_locked` relies on these positions. A
// username without a password is not sent.
std::vector<Command> handshake(const ClientOptions& o) {
  std::vector<Command> cmds;
  Command hello("HELLO");
  hello.arg("3");
  if (o.password) hello.arg("AUTH").arg(o.username ? *o.username : std::string("default")).arg(*o.password);
  cmds.push_back(std::move(hello));
  if (o.select) cmds.push_back(std::move(Command("SELECT").arg(*o.select)));
  return cmds;
}

// One connection attempt, the handshake included, within `connect_timeout`.
awaitable<Result<void, RespError>> connect_locked(Client::State& s, ClientOptions options) {
  const auto deadline = Clock::now() + options.connect_timeout;
  asio::steady_timer limit(s.strand);
  limit.expires_at(deadline);
  // Whichever ends first cancels the other. Index 0 means that `open_stream` ended, with a stream
  // or with its own error; index 1 means that the time ran out.
  auto raced = co_await (open_stream(options) || limit.async_wait(asio::use_awaitable));
  if (raced.index() == 1) co_return fail(connect_timed_out());
  auto stream = std::move(std::get<0>(raced));
  if (!stream) co_return fail(std::move(stream.error()));
  // Clears what the last connection left before the new stream is put in; the other way round it
  // would close the new one.
  s.drop();
  s.stream = std::move(*stream);
  auto cmds = handshake(options);
  auto replies = co_await exchange(s, std::move(cmds), handshake_limits(), options.connect_timeout, deadline);
  if (!replies) co_return fail(std::move(replies.error()));
  // Index 0 exists: a successful exchange has exactly one reply per command, and HELLO is always
  // sent.
  const Reply& hello = (*replies)[0];
  if (hello.is_error()) {
    // Without the drop the next `send` would find a stream and use it as if the handshake had
    // succeeded. `hello` stays valid, as it lives in `replies`.
    s.drop();
    auto code = error_code(hello.text);
    if (code == "WRONGPASS" || code == "NOAUTH")
      co_return fail(RespError::other(ErrorKind::AuthenticationFailed, "Authentication failed", server_error_text(hello.text)));
    co_return fail(RespError::server(hello.text));
  }
  if (replies->size() > 1 && (*replies)[1].is_error()) {
    s.drop();
    co_return fail(RespError::pipeline({{0, (*replies)[1].text}}));
  }
  co_return Result<void, RespError>{};
}

// Holds the state by shared pointer, so an exchange under way outlives the client object.
// Connecting under the lock lets the senders queued behind find the stream ready instead of
// opening their own.
awaitable<Result<std::vector<Reply>, RespError>> send_on_strand(std::shared_ptr<Client::State> s,
                                                                ClientOptions options, std::vector<Command> pipeline,
                                                                ParseLimits limits, std::chrono::milliseconds idle,
                                                                std::optional<StreamTo> stream) {
  auto guard = co_await s->turn.lock();
  if (!s->stream) {
    auto opened = co_await connect_locked(*s, options);
    if (!opened) co_return fail(std::move(opened.error()));
  }
  co_return co_await exchange(*s, std::move(pipeline), limits, idle, {}, stream);
}

}  // namespace

Client::Client(ClientOptions options, asio::any_io_executor ex)
    : options_(std::move(options)), state_(std::make_shared<State>(std::move(ex))) {}

Client::~Client() {
  // Late callbacks hold the state, not the client; closing here ends the session.
  auto s = state_;
  // The destructor may run on any thread, while the stream may be touched on the strand only.
  asio::post(s->strand, [s] {
    s->disarm();
    s->drop();
  });
}

// Ends the connection but not the client: a later `send` connects again.
void Client::close() {
  auto s = state_;
  asio::post(s->strand, [s] { s->drop(); });
}

awaitable<Result<std::shared_ptr<Client>, RespError>> Client::open(ClientOptions options) {
  auto ex = co_await asio::this_coro::executor;
  auto client = std::make_shared<Client>(std::move(options), ex);
  // An empty pipeline writes and reads nothing after the handshake, so this only connects, and
  // connect errors show up here.
  auto first = co_await client->send({});
  if (!first) co_return fail(std::move(first.error()));
  co_return client;
}

// Error replies come back as ordinary values; only transport, parse and connect failures make the
// result fail.
awaitable<Result<std::vector<Reply>, RespError>> Client::send(std::vector<Command> pipeline, ParseLimits limits,
                                                              std::optional<std::chrono::milliseconds> idle,
                                                              std::optional<StreamTo> stream) {
  auto s = state_;
  auto body = send_on_strand(s, options_, std::move(pipeline), limits, idle.value_or(options_.idle_timeout), stream);
  co_return co_await asio::co_spawn(s->strand, std::move(body), asio::use_awaitable);
}

awaitable<Result<std::vector<Reply>, RespError>> Client::request(std::vector<Command> pipeline, ParseLimits limits,
                                                                 std::optional<std::chrono::milliseconds> idle,
                                                                 std::optional<StreamTo> stream) {
  const std::size_t count = pipeline.size();
  auto replies = co_await send(std::move(pipeline), limits, idle, stream);
  if (!replies) co_return replies;
  // The views point into `replies`, which must stay alive until the error text is built.
  std::vector<std::pair<std::size_t, std::string_view>> failed;
  // Looks at top-level replies only: an error nested in an array stays there for the caller to
  // find.
  for (std::size_t i = 0; i < replies->size(); ++i)
    if ((*replies)[i].is_error()) failed.emplace_back(i, (*replies)[i].text);
  if (failed.empty()) co_return replies;
  if (count == 1) co_return fail(RespError::server(failed[0].second));
  // The replies of the commands that succeeded are not returned, though the server has run them.
  co_return fail(RespError::pipeline(failed));
}

}  // namespace velmorine::resp
