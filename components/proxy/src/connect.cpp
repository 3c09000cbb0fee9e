// The connect step: TCP connection, handshake with the host-key decision,
// login, one direct-tcpip channel.
#include "drive.hpp"
#include "tunnel_stream.hpp"

#include <proxy/host_keys.hpp>
#include <proxy/tunnel.hpp>

#include <mutex>
#include <regex>

namespace velmorine::proxy {
namespace {

using namespace asio::experimental::awaitable_operators;
using detail::Clock;
using detail::Link;

// System-category codes are errno values and get the "(os error N)" form; others, such as the
// resolver's, carry their own numbering and use their category's message.
std::string io_text(const boost::system::error_code& ec) {
  if (ec.category() == boost::system::system_category()) return os_error_text(ec.value());
  return ec.message();
}

// Resolves (off the workers: Asio runs getaddrinfo on its own thread) and
// tries the addresses in order; the first that accepts is used.
awaitable<Result<asio::ip::tcp::socket, ProxyError>> connect_tcp(std::string host, std::uint16_t port,
                                                                 std::chrono::milliseconds limit) {
  auto ex = co_await asio::this_coro::executor;
  // One timer bounds the lookup and all connection attempts together. Waiting on it again does not
  // restart it: with a 30 s limit, a lookup of 10 s leaves 20 s for every address combined.
  asio::steady_timer timer(ex, limit);
  std::string name = host;
  // An IPv6 literal may be written in brackets: "[::1]" is looked up as "::1". Only this local
  // copy is stripped; the caller's host text stays as configured.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  asio::ip::tcp::resolver resolver(ex);
  auto resolve = resolver.async_resolve(name, std::to_string(port), asio::ip::resolver_base::numeric_service,
                                        asio::as_tuple(asio::use_awaitable));
  auto expire = timer.async_wait(asio::as_tuple(asio::use_awaitable));
  // as_tuple returns errors as values instead of throwing, so whichever operation finishes first
  // wins, even with an error, and the other is cancelled. Index 1 means the timer won.
  auto resolved = co_await (std::move(resolve) || std::move(expire));
  if (resolved.index() == 1) co_return fail(ProxyError::ssh("Connection timeout"));
  auto [rec, endpoints] = std::get<0>(std::move(resolved));
  if (rec) co_return fail(ProxyError::ssh(io_text(rec)));
  if (endpoints.empty()) co_return fail(ProxyError::ssh("could not resolve to any address"));
  boost::system::error_code last;
  for (const auto& entry : endpoints) {
    // A fresh socket for each address; a failed one is closed when the iteration ends.
    asio::ip::tcp::socket socket(ex);
    auto attempt = socket.async_connect(entry.endpoint(), asio::as_tuple(asio::use_awaitable));
    auto expire_attempt = timer.async_wait(asio::as_tuple(asio::use_awaitable));
    auto done = co_await (std::move(attempt) || std::move(expire_attempt));
    // The limit is spent for the whole list, so the remaining addresses are not tried.
    if (done.index() == 1) co_return fail(ProxyError::ssh("Connection timeout"));
    auto [cec] = std::get<0>(done);
    if (!cec) co_return std::move(socket);
    // When every address fails, only the last one's error is reported.
    last = cec;
  }
  co_return fail(ProxyError::ssh(io_text(last)));
}

void init_libssh() {
  // Connections may start on several threads at once; call_once lets one of them initialise while
  // the others wait.
  static std::once_flag once;
  std::call_once(once, [] { ssh_init(); });
}

// The session's settings: libssh's defaults, with nothing read from the
// user's SSH configuration files (which could name other algorithms, a proxy
// command or other keys).
Result<void, ProxyError> configure(ssh_session s, const std::string& host, std::uint16_t port, const std::string& user,
                                   int fd) {
  // libssh reads each option through an untyped pointer, so these locals must have exactly the
  // types it expects: an int for the port, although the parameter is 16 bits wide.
  int port_value = port;
  int no = 0;
  // New keys are negotiated after 1 GiB of data or 3600 seconds.
  uint64_t rekey_data = 1ull << 30;
  uint32_t rekey_seconds = 3600;
  socket_t sock = fd;
  // The configuration files must be switched off before ssh_connect, which would otherwise read
  // them itself. Passing the descriptor makes libssh use the TCP connection already made instead
  // of opening its own.
  if (ssh_options_set(s, SSH_OPTIONS_HOST, host.c_str()) < 0 || ssh_options_set(s, SSH_OPTIONS_PORT, &port_value) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_USER, user.c_str()) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_REKEY_DATA, &rekey_data) < 0 ||
      ssh_options_set(s, SSH_OPTIONS_REKEY_TIME, &rekey_seconds) < 0 || ssh_options_set(s, SSH_OPTIONS_FD, &sock) < 0) {
    return fail(ProxyError::ssh("Invalid config: " + detail::session_error(s)));
  }
  // From here libssh calls return SSH_AGAIN instead of blocking the worker thread, which is what
  // the driven steps rely on.
  ssh_set_blocking(s, 0);
  return {};
}

// The host-key decision of the first key exchange.
Result<void, ProxyError> check_server_key(Link& link, const std::string& host, std::uint16_t port) {
  // The key is owned here until it is accepted: each failure after it was obtained frees it, and
  // success hands it to the link.
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(link.session(), &key) != SSH_OK) return fail(ProxyError::ssh("Unknown server key"));
  char* b64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK) {
    ssh_key_free(key);
    return fail(ProxyError::ssh("Unknown server key"));
  }
  // HostKey copies the text into its own strings, so the libssh buffer can be freed straight
  // after.
  HostKey offered{ssh_key_type_to_char(ssh_key_type(key)), b64};
  ssh_string_free_char(b64);
  auto check = check_host_key(host, port, offered);
  if (!check) {
    ssh_key_free(key);
    return fail(ProxyError::ssh(std::move(check.error())));
  }
  // Known and Recorded both pass: a server met for the first time is accepted once its key has
  // been written down.
  if (check->verdict == HostKeyVerdict::Changed) {
    ssh_key_free(key);
    // Not "unknown": this server is known, and what it shows now differs from
    // what it showed before (a reinstalled server, or someone in between).
    return fail(ProxyError::ssh("The server key changed (the server offered " + host_key_fingerprint(offered) +
                                ", the recorded key is " + host_key_fingerprint(*check->recorded) + ")"));
  }
  link.set_accepted_key(key);
  return {};
}

// libssh words a refused channel "... error (N) description"; the reason is
// shown by the protocol's name for N.
std::string channel_failure(const std::string& libssh_text) {
  // Captures the number in parentheses and the text after it. "error (2) Connection refused" gives
  // code 2 and ends as "Failed to open channel (ConnectFailed)". Text without such a number is
  // returned unchanged.
  static const std::regex code_re(R"(\((\d+)\)\s*(.*)$)");
  std::smatch m;
  if (!std::regex_search(libssh_text, m, code_re)) return libssh_text;
  int code = std::stoi(m[1].str());
  std::string reason;
  switch (code) {
    case 1: reason = "AdministrativelyProhibited"; break;
    case 2: reason = "ConnectFailed"; break;
    case 3: reason = "UnknownChannelType"; break;
    case 4: reason = "ResourceShortage"; break;
    // Only here is the server's description kept: "(9) busy" becomes Other { code: 9, reason:
    // "busy" }.
    default: reason = "Other { code: " + std::to_string(code) + ", reason: \"" + m[2].str() + "\" }"; break;
  }
  return "Failed to open channel (" + reason + ")";
}

// Runs on the link's strand from the handshake to the open channel.
awaitable<Result<net::Stream, ProxyError>> open_on_link(std::shared_ptr<Link> link,
                                                        connection_config::SshProxyConfig settings,
                                                        std::string target_host, std::uint16_t target_port,
                                                        std::string originator_address, std::uint16_t originator_port,
                                                        std::uint16_t port, SshLimits limits) {
  // The steps below depend on their order: options before the handshake, the host key before the
  // login, the login before the channel. The first failure ends the sequence.
  if (!link->make_session()) co_return fail(ProxyError::ssh("Invalid config: no session"));
  ssh_session s = link->session();
  auto configured = configure(s, settings.host, port, settings.user, link->fd());
  if (!configured) co_return fail(std::move(configured.error()));

  // A non-blocking ssh_connect has to be called again until it stops returning SSH_AGAIN, hence a
  // repeatable step. Each deadline is taken when its own step begins, so a slow handshake does not
  // shorten the login's time.
  auto handshake_step = [s] { return ssh_connect(s); };
  auto handshake = co_await detail::drive(link, handshake_step, SSH_AGAIN, Clock::now() + limits.handshake);
  if (!handshake) co_return fail(std::move(handshake.error()));
  if (*handshake != SSH_OK) co_return fail(ProxyError::ssh(detail::session_error(s)));

  // Must come before the login, so that no password or signature goes to a server whose key was
  // refused.
  auto key_ok = check_server_key(*link, settings.host, port);
  if (!key_ok) co_return fail(std::move(key_ok.error()));

  auto login = co_await detail::authenticate_user(link, settings, Clock::now() + limits.login);
  if (!login) co_return fail(std::move(login.error()));

  ssh_channel channel = ssh_channel_new(s);
  if (!channel) co_return fail(ProxyError::ssh(detail::session_error(s)));
  // The link gets the channel before the open is attempted; no exit below frees it here.
  link->set_channel(channel);
  // These pointers are used again on every retry. They stay valid because the strings are
  // parameters, kept in the coroutine's frame across suspensions.
  const char* host_c = target_host.c_str();
  const char* origin_c = originator_address.c_str();
  auto open_step = [channel, host_c, target_port, origin_c, originator_port] {
    return ssh_channel_open_forward(channel, host_c, target_port, origin_c, originator_port);
  };
  auto opened = co_await detail::drive(link, open_step, SSH_AGAIN, Clock::now() + limits.channel);
  if (!opened) co_return fail(std::move(opened.error()));
  // Two kinds of failure are kept apart: the check above passes on an error from driving the step,
  // while this one words libssh's own refusal by its reason.
  if (*opened != SSH_OK) co_return fail(ProxyError::ssh(channel_failure(detail::session_error(s))));
  co_return detail::tunnel_stream(std::move(link));
}

}  // namespace

awaitable<Result<net::Stream, ProxyError>> ssh_connect(connection_config::SshProxyConfig settings,
                                                       std::string target_host, std::uint16_t target_port,
                                                       std::string originator_address, std::uint16_t originator_port,
                                                       SshLimits limits) {
  init_libssh();
  // Settled once, so the TCP connection, the session options and the host-key record all use the
  // same port, 22 when none is set.
  std::uint16_t port = settings.port.value_or(22);
  auto socket = co_await connect_tcp(settings.host, port, limits.connect);
  if (!socket) co_return fail(std::move(socket.error()));
  auto ex = co_await asio::this_coro::executor;
  // A libssh session must not be used from two threads at once; the strand serialises the work on
  // it even when several threads run the executor.
  auto link = std::make_shared<Link>(asio::make_strand(ex), std::move(*socket));
  // Copied out first, because the next statement moves the link away.
  auto strand = link->strand();
  auto body = open_on_link(std::move(link), std::move(settings), std::move(target_host), target_port,
                           std::move(originator_address), originator_port, port, limits);
  // Runs the body on the strand, while this coroutine waits for the result and resumes on its own
  // executor.
  co_return co_await asio::co_spawn(strand, std::move(body), asio::use_awaitable);
}

awaitable<Result<net::Stream, ProxyError>> open_tunnel_stream(connection_config::SshProxyConfig settings,
                                                              std::string target_host, std::uint16_t target_port) {
  // Leaves the limits at their defaults.
  co_return co_await ssh_connect(std::move(settings), std::move(target_host), target_port, "127.0.0.1", 0);
}

}  // namespace velmorine::proxy
