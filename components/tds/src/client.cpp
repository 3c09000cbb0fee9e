/*
 * Opens an encrypted, logged-in SQL Server connection and runs requests over it. connect goes
 * through open, which races the TCP connect, encrypt and log_in against timers and then applies
 * what the login negotiated to a shared State. batch and execute_sql both end in exchange: it
 * writes one message, reads the whole reply, parses it and records session changes for the next
 * request. State carries no lock, so one request must finish before the next starts. A failed read
 * or write sets broken, and exchange then refuses further requests.
 */
#include <tds/client.hpp>

#include "answer_buffer.hpp"
#include "messages.hpp"
#include "prelogin_framing.hpp"
#include "security_context.hpp"
#include "tokens.hpp"

#include <net/io_cause.hpp>
#include <net/tcp.hpp>
#include <net/tls.hpp>
#include <runtime/channel.hpp>

#include <boost/asio/ssl/error.hpp>

#include <algorithm>
#include <vector>

namespace velmorine::tds {

struct Client::State {
  net::Stream stream;
  // Starts as the size the client asks for; apply() replaces it with the server's choice once the
  // login is done, and send_message cuts packets by it.
  std::uint32_t packet_size = requested_packet_size;
  // Taken from the server's answers and sent back with the next batch or RPC; 0 until the server
  // reports one.
  std::uint64_t transaction = 0;
  std::uint8_t packet_id = 1;
  bool broken = false;
  std::size_t max_response_bytes = ClientConfig{}.max_response_bytes;
};

namespace {

using namespace asio::experimental::awaitable_operators;

constexpr std::size_t header_size = 8;
constexpr std::size_t max_packet = 32767;

TdsError io_failure(const boost::system::error_code& ec) {
  // stream_truncated is TLS ending without its closing alert; to a caller it means the same as a
  // plain end of file, so both count as a lost connection.
  if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated)
    return TdsError::io("the server closed the connection", runtime::FailureCause::LostConnection);
  return TdsError::io(ec.message(), net::stream_failure_cause(ec));
}

// Splits the payload into packets of at most packet_size bytes, header included, and writes them
// all in one go. With a packet_size of 4096, a 5000-byte payload becomes packets of 4096 and 920
// bytes, and only the second has the last-packet bit set.
awaitable<Result<void, TdsError>> send_message(Client::State& s, std::uint8_t type, std::string payload) {
  const std::size_t room = s.packet_size - header_size;
  std::string out;
  out.reserve(payload.size() + (payload.size() / room + 1) * header_size);
  std::size_t at = 0;
  // The body runs once even for an empty payload, which still goes out as a single header marked
  // last.
  do {
    const std::size_t n = std::min(room, payload.size() - at);
    const bool last = at + n >= payload.size();
    const std::size_t len = n + header_size;
    const char header[header_size] = {static_cast<char>(type), static_cast<char>(last ? 1 : 0),
                                      static_cast<char>(len >> 8), static_cast<char>(len & 0xFF), 0, 0,
                                      static_cast<char>(s.packet_id++), 0};
    out.append(header, header_size);
    out.append(payload, at, n);
    at += n;
  } while (at < payload.size());
  auto [ec, n] = co_await asio::async_write(s.stream, asio::buffer(out), asio::as_tuple(asio::use_awaitable));
  if (ec) {
    s.broken = true;
    co_return fail(io_failure(ec));
  }
  co_return Result<void, TdsError>();
}

// The packets one message may have: as many as its byte limit fills with
// packets of the smallest size a server may choose (512 bytes), and a few
// more. A flood of packets without payload, never marked last, counts no
// bytes; the packets bound it.
std::size_t max_packets(std::size_t max_bytes) { return max_bytes / (512 - header_size) + 16; }

// One whole message: packets up to the one marked last.
awaitable<Result<AnswerBuffer, TdsError>> read_message(Client::State& s) {
  AnswerBuffer message;
  // With the default limit of 1 GiB this is 1073741824 / 504 + 16 = 2130456 packets.
  const std::size_t packet_limit = max_packets(s.max_response_bytes);
  for (std::size_t packets = 1;; ++packets) {
    if (packets > packet_limit) {
      s.broken = true;
      co_return fail(TdsError::protocol("the answer has more than " + std::to_string(packet_limit) + " packets"));
    }
    std::uint8_t header[header_size];
    auto [ec, n] = co_await asio::async_read(s.stream, asio::buffer(header), asio::as_tuple(asio::use_awaitable));
    if (ec) {
      s.broken = true;
      co_return fail(io_failure(ec));
    }
    // Big-endian and including the header, so 0x10 0x00 announces 4096 bytes, 4088 of them
    // payload.
    const std::size_t len = (header[2] << 8) | header[3];
    if (len < header_size || len > max_packet) {
      s.broken = true;
      co_return fail(TdsError::protocol("a packet of " + std::to_string(len) + " bytes"));
    }
    // Checked before the buffer grows, so an announced length can't push the message past the
    // limit; len is at least header_size here, so the subtraction can't wrap.
    if (message.size() + len - header_size > s.max_response_bytes) {
      s.broken = true;
      co_return fail(TdsError::protocol("the answer is larger than " + std::to_string(s.max_response_bytes) + " bytes"));
    }
    // extend(0) on an empty buffer returns null, which would look like running out of memory
    // below.
    if (len == header_size) {  // no payload
      if (header[1] & 0x01) co_return message;
      continue;
    }
    std::uint8_t* into = message.extend(len - header_size);
    if (!into) {
      s.broken = true;
      co_return fail(TdsError::protocol("no memory is left for an answer of " + std::to_string(message.size()) + " bytes"));
    }
    auto [ec2, n2] = co_await asio::async_read(s.stream, asio::buffer(into, len - header_size),
                                               asio::as_tuple(asio::use_awaitable));
    if (ec2) {
      s.broken = true;
      co_return fail(io_failure(ec2));
    }
    if (header[1] & 0x01) co_return message;
  }
}

void apply(Client::State& s, const SessionChanges& c) {
  if (c.packet_size) s.packet_size = *c.packet_size;
  if (c.transaction) s.transaction = *c.transaction;
}

// Takes the shared_ptr by value so the State outlives a Client that is closed or destroyed while
// the request is suspended.
awaitable<Result<Response, TdsError>> exchange(std::shared_ptr<Client::State> s, std::uint8_t type,
                                               std::string payload, Keep keep) {
  if (!s || s->broken)
    co_return fail(TdsError::io("the connection to the server is closed", runtime::FailureCause::LostConnection));
  auto sent = co_await send_message(*s, type, std::move(payload));
  if (!sent) co_return fail(std::move(sent.error()));
  auto message = co_await read_message(*s);
  if (!message) co_return fail(std::move(message.error()));
  SessionChanges changes;
  auto answer = parse_answer(*message, keep, changes);
  // Done before the error check, so session changes gathered before a parse failure still reach
  // the State and the next request carries them.
  apply(*s, changes);
  if (!answer) {
    // The whole message has been read by now, so a failure such as an unsupported value leaves the
    // stream at a message boundary and the connection usable.
    if (runtime::breaks_connection(answer.error().cause())) s->broken = true;
    co_return fail(std::move(answer.error()));
  }
  co_return std::move(*answer);
}

awaitable<Result<net::Stream, TdsError>> encrypt(net::Stream tcp, const ClientConfig& config) {
  // A temporary State lets the pre-login use send_message and read_message before the real one
  // exists; only its stream is carried on.
  Client::State plain;
  plain.stream = std::move(tcp);
  plain.max_response_bytes = config.max_response_bytes;
  auto sent = co_await send_message(plain, packet_type::PreLogin, prelogin_request());
  if (!sent) co_return fail(std::move(sent.error()));
  auto answer = co_await read_message(plain);
  if (!answer) co_return fail(std::move(answer.error()));
  auto mode = prelogin_encryption(*answer);
  if (!mode) co_return fail(std::move(mode.error()));
  // Only full encryption is accepted: a server that would encrypt the login
  // alone, or nothing, is refused rather than spoken to in clear.
  if (*mode == encryption::NotSupported)
    co_return fail(TdsError::of(ErrorKind::Encryption, "The server does not support encryption"));
  if (*mode != encryption::On && *mode != encryption::Required)
    co_return fail(TdsError::of(ErrorKind::Encryption,
                                "The server offers to encrypt the login only; the connection is not made unencrypted"));
  // The stream is moved into the TLS layer below, so this shared switch is what still reaches its
  // framing afterwards.
  auto framing = std::make_shared<FramingSwitch>();
  net::TlsOptions tls;
  tls.server_name = config.host;
  tls.verify_certificate = !config.trust_server_certificate;
  tls.verify_host_name = !config.trust_server_certificate;
  auto op = net::tls_connect(prelogin_framing(std::move(plain.stream), framing), std::move(tls));
  auto secured = co_await std::move(op);
  if (!secured) co_return fail(TdsError::tls(secured.error().text));
  // The handshake travels inside pre-login packets, but later TLS records go on the wire bare, so
  // framing must be off before the login is sent.
  framing->framing = false;
  co_return std::move(*secured);
}

// One step of an integrated login's security context, on the blocking pool
// when there is one: the library may wait for the KDC. The login's time limit
// can end the wait; the step then finishes on the pool, which keeps the
// context alive until it has.
awaitable<Result<SecurityStep, TdsError>> security_step(asio::thread_pool* pool,
                                                        std::shared_ptr<SecurityContext> context,
                                                        std::optional<std::string> server_token) {
  auto step = [context, token = std::move(server_token)]() -> Result<SecurityStep, TdsError> {
    if (!token) return context->start();
    return context->step(std::span(reinterpret_cast<const std::uint8_t*>(token->data()), token->size()));
  };
  if (!pool) co_return step();
  // Shared by the coroutine and the pool job, so a step that finishes after the wait was cancelled
  // still has a channel to send to.
  auto done = std::make_shared<runtime::Channel<Result<SecurityStep, TdsError>>>();
  asio::post(*pool, [done, step = std::move(step)]() mutable { done->send(step()); });
  auto [ec, result] = co_await done->async_receive(asio::as_tuple(asio::use_awaitable));
  if (ec || !result) co_return fail(TdsError::of(ErrorKind::Timeout, "The login was cancelled"));
  co_return std::move(*result);
}

// More round trips than any security package needs means a server that
// never finishes the exchange.
constexpr int max_security_rounds = 16;

// LOGIN7, then for an integrated login the security tokens back and forth
// (the server's in SSPI tokens, ours in SSPI messages) until LOGINACK.
awaitable<Result<SessionChanges, TdsError>> log_in(std::shared_ptr<Client::State> st, ClientConfig config) {
  std::shared_ptr<SecurityContext> security;
  std::string first_token;
  if (std::holds_alternative<IntegratedLogin>(config.auth)) {
    security = std::make_shared<SecurityContext>(service_principal(config.host, config.port));
    // The first token travels inside LOGIN7 itself, so it has to be made before anything is sent;
    // for a SQL login it stays empty.
    auto first = co_await security_step(config.blocking_pool, security, std::nullopt);
    if (!first) co_return fail(std::move(first.error()));
    first_token = std::move(first->token);
  }
  auto sent = co_await send_message(*st, packet_type::Login7, login7_request(config, first_token));
  if (!sent) co_return fail(std::move(sent.error()));
  SessionChanges session;
  for (int round = 0;; ++round) {
    auto message = co_await read_message(*st);
    if (!message) co_return fail(std::move(message.error()));
    SessionChanges changes;
    auto answer = parse_answer(*message, Keep::FirstResultSet, changes);
    if (!answer) co_return fail(std::move(answer.error()));
    if (changes.routed_to)
      co_return fail(TdsError::of(ErrorKind::Routing, "The server redirected the connection to " + *changes.routed_to +
                                                          "; redirections are not followed"));
    if (answer->error) co_return fail(TdsError::from_server(std::move(*answer->error)));
    if (changes.packet_size) session.packet_size = changes.packet_size;
    if (changes.transaction) session.transaction = changes.transaction;
    std::string reply;
    // Handled before the acknowledgement because one message can carry both: the token still has
    // to pass through the context, and a failing step refuses the login even if LOGINACK arrived
    // with it.
    if (changes.security_token) {
      if (!security) co_return fail(TdsError::protocol("the server sent a security token to a SQL Server login"));
      auto step = co_await security_step(config.blocking_pool, security, std::move(changes.security_token));
      if (!step) co_return fail(std::move(step.error()));
      reply = std::move(step->token);
    }
    if (changes.login_acknowledged) {
      session.login_acknowledged = true;
      co_return session;
    }
    // Without an acknowledgement the only way on is a token to send. A SQL login has none, so it
    // ends here after one answer.
    if (reply.empty()) co_return fail(TdsError::protocol("the server did not acknowledge the login"));
    // Round 15 is the last one read, so at most 15 SSPI replies are sent.
    if (round + 1 >= max_security_rounds)
      co_return fail(TdsError::protocol("the server did not finish the integrated login"));
    auto answered = co_await send_message(*st, packet_type::Sspi, std::move(reply));
    if (!answered) co_return fail(std::move(answered.error()));
  }
}

awaitable<Result<std::shared_ptr<Client::State>, TdsError>> open(ClientConfig config) {
  const std::error_code aborted = std::make_error_code(std::errc::connection_aborted);
  if (config.abort && config.abort->fired())
    co_return fail(TdsError::io(aborted.message(), runtime::FailureCause::Network));
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer limit(ex);
  limit.expires_after(config.connect_timeout);
  auto connecting = net::tcp_connect(config.host, config.port, config.abort);
  auto expiry = limit.async_wait(asio::use_awaitable);
  // Whichever side finishes first cancels the other; index 1 means the timer won.
  auto raced = co_await (std::move(connecting) || std::move(expiry));
  const std::string where = net::address_text(config.host, config.port);
  if (raced.index() == 1)
    co_return fail(TdsError::of(ErrorKind::Timeout, "Connecting to " + where + " timed out"));
  auto tcp = std::move(std::get<0>(raced));
  if (!tcp) co_return fail(TdsError::io(tcp.error().text, tcp.error().cause()));
  // From here the abort signal can end the socket while TLS or the login is waiting on it.
  if (config.abort) {
    if (auto end = tcp->ender()) config.abort->watch(std::move(end));
  }

  auto s = std::make_shared<Client::State>();
  s->max_response_bytes = config.max_response_bytes;
  asio::steady_timer login_limit(ex);
  login_limit.expires_after(config.login_timeout);
  auto handshake = encrypt(std::move(*tcp), config);
  auto login_expiry = login_limit.async_wait(asio::use_awaitable);
  auto secured = co_await (std::move(handshake) || std::move(login_expiry));
  if (secured.index() == 1) co_return fail(TdsError::of(ErrorKind::Timeout, "Logging in to " + where + " timed out"));
  auto stream = std::move(std::get<0>(secured));
  if (!stream) co_return fail(std::move(stream.error()));
  s->stream = std::move(*stream);

  // The handshake and the login each get the full login_timeout. With the defaults, open can take
  // 15 + 30 + 30 = 75 seconds before it gives up.
  login_limit.expires_after(config.login_timeout);
  auto logging_in = log_in(s, config);
  auto expiry2 = login_limit.async_wait(asio::use_awaitable);
  auto logged = co_await (std::move(logging_in) || std::move(expiry2));
  if (logged.index() == 1) co_return fail(TdsError::of(ErrorKind::Timeout, "Logging in to " + where + " timed out"));
  auto changes = std::move(std::get<0>(logged));
  if (!changes) co_return fail(std::move(changes.error()));
  apply(*s, *changes);
  co_return s;
}

}  // namespace

awaitable<Result<Client, TdsError>> Client::connect(ClientConfig config) {
  auto s = co_await open(std::move(config));
  if (!s) co_return fail(std::move(s.error()));
  co_return Client(std::move(*s));
}

awaitable<Result<Response, TdsError>> Client::batch(std::string sql, Keep keep) {
  auto s = state_;
  // Read before s is moved, as the order in which call arguments are evaluated isn't fixed. This
  // function is no coroutine: the request bytes are built from sql during the call itself.
  const std::uint64_t tx = s ? s->transaction : 0;
  return exchange(std::move(s), packet_type::SqlBatch, sql_batch_request(sql, tx), keep);
}

awaitable<Result<Response, TdsError>> Client::execute_sql(std::string sql) {
  auto s = state_;
  const std::uint64_t tx = s ? s->transaction : 0;
  return exchange(std::move(s), packet_type::Rpc, executesql_request(sql, tx), Keep::FirstResultSet);
}

void Client::close() {
  // Copies of this Client share the State, so they find the stream closed too; requests still
  // suspended keep the State alive through their own pointer.
  if (state_) state_->stream.close();
  state_.reset();
}

}  // namespace velmorine::tds
