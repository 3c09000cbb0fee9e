#include "server_connection.hpp"

#include "checked_rows.hpp"
#include "pem_file.hpp"

#include <mysql/values.hpp>
#include <runtime/ids.hpp>

#include <mysql.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

namespace velmorine::mysql {
namespace {

bool client_code(unsigned code) { return (code >= 2000 && code < 3000) || (code >= 5000 && code < 6000); }

MySqlError error_of(MYSQL* m) {
  const unsigned code = mysql_errno(m);
  if (!client_code(code)) {
    // As the server's own tools show it.
    return MySqlError{MySqlErrorKind::Server, code,
                      "ERROR " + std::to_string(code) + " (" + mysql_sqlstate(m) + "): " + mysql_error(m)};
  }
  const bool io = code == 2002 || code == 2003 || code == 2006 || code == 2013 || code == 2055 || code == 5013 ||
                  code == 5014;
  return MySqlError{io ? MySqlErrorKind::Io : MySqlErrorKind::Driver, code, mysql_error(m)};
}

// The library words a connection lost during the handshake "..., system
// error: N" with whatever errno it saw last: after bytes that are not a
// MySQL greeting, or the end of the stream, that is EAGAIN or EINPROGRESS,
// and "system error: 11" says nothing. The cause is given instead; a stream
// without a greeting is most often a port that is not a MySQL server's.
MySqlError connect_failure(MYSQL* m, std::chrono::steady_clock::duration took, unsigned timeout_seconds) {
  MySqlError e = error_of(m);
  static constexpr std::string_view marker = ", system error: ";
  const auto at = e.text.rfind(marker);
  if ((e.code != 2013 && e.code != 2055) || at == std::string::npos) return e;
  const int err = std::atoi(e.text.c_str() + at + marker.size());
  const bool greeting = e.text.find("reading initial communication packet") != std::string::npos;
  const bool timed_out =
      err == ETIMEDOUT || took + std::chrono::milliseconds(500) >= std::chrono::seconds(timeout_seconds);
  const std::string within = " within " + std::to_string(timeout_seconds) + " s";
  std::string cause;
  if (timed_out) {
    e.known_cause = runtime::FailureCause::Timeout;
    cause = greeting ? "no MySQL greeting arrived" + within + " (is this the port of a MySQL server?)"
                     : "the server sent no answer" + within;
  } else if (err == 0 || err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS) {
    // Something other than a greeting: most likely not a MySQL server's port.
    if (greeting) e.known_cause = runtime::FailureCause::Protocol;
    cause = greeting ? "the server sent no MySQL greeting: it closed the connection or sent something else (is this "
                       "the port of a MySQL server?)"
                     : "the server closed the connection or answered outside the protocol";
  } else {
    cause = std::strerror(err);
  }
  e.text = e.text.substr(0, at) + ": " + cause;
  return e;
}

// The library connects without blocking and, when the server refuses the
// connection after the attempt has started, reports the errno of the start,
// EINPROGRESS (115), rather than the refusal. One more attempt at the same
// address learns the real cause; nothing when it connects (the server came
// up meanwhile) or says no more.
std::optional<int> connect_errno(const std::string& host, std::uint16_t port, unsigned timeout_seconds) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return std::nullopt;
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
  std::optional<int> last;
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int err = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min(timeout_seconds, 5u)) * 1000);
        socklen_t size = sizeof err;
        if (ready == 0) err = ETIMEDOUT;
        else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
      }
    }
    ::close(fd);
    if (err == 0) return std::nullopt;
    last = err;
  }
  return last;
}

// "Can't connect to server on '127.0.0.1' (115)": the number in the
// parentheses made the real one.
MySqlError refused_connect(MySqlError e, const MySqlOptions& o) {
  if (e.code != 2002 && e.code != 2003) return e;
  static constexpr std::string_view started = "(115)";
  if (!e.text.ends_with(started)) return e;
  if (auto real = connect_errno(o.host, o.port, o.connect_timeout_seconds))
    e.text = e.text.substr(0, e.text.size() - started.size()) + "(" + std::to_string(*real) + ")";
  return e;
}

MySqlError value_failure(const MySqlValueError& e) { return MySqlError::other(e.message()); }

}  // namespace

void prepare_client_library() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

ServerConnection::~ServerConnection() {
  if (fence_) fence_->retire();
  if (handle_) mysql_close(handle_);
}

unsigned long ServerConnection::thread_id() const { return mysql_thread_id(handle_); }

void ServerConnection::watch_abort(runtime::AbortSignal& abort) {
  const auto fd = static_cast<int>(mysql_get_socket(handle_));
  if (fd < 0) return;
  fence_ = std::make_shared<runtime::SocketFence>(fd);
  abort.watch(runtime::SocketFence::ender(fence_));
}

bool ServerConnection::no_backslash_escapes() const {
  unsigned int status = 0;
  if (mariadb_get_infov(handle_, MARIADB_CONNECTION_SERVER_STATUS, &status)) return false;
  return status & SERVER_STATUS_NO_BACKSLASH_ESCAPES;
}

Result<void, MySqlError> ServerConnection::drain_results() {
  while (mysql_more_results(handle_)) {
    int next = mysql_next_result(handle_);
    if (next > 0) return fail(error_of(handle_));
    if (next < 0) break;
    if (MYSQL_RES* more = mysql_use_result(handle_)) mysql_free_result(more);
    else if (mysql_field_count(handle_) != 0) return fail(error_of(handle_));
  }
  return {};
}

void ServerConnection::abandon() {
  broken_ = true;
  const auto fd = static_cast<int>(mysql_get_socket(handle_));
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

namespace {

// The memory one converted row takes: its cell records and their bytes.
std::size_t row_cost(unsigned columns, const unsigned long* lengths) {
  std::size_t bytes = sizeof(cell::Row) + std::size_t{columns} * sizeof(cell::CellValue);
  for (unsigned i = 0; i < columns; ++i) bytes += lengths[i];
  return bytes;
}

// What the library says when a value's length runs past the end of the row
// packet that carries it; the cause is ours to give.
constexpr unsigned unknown_error_code = 2000;
constexpr unsigned malformed_packet_code = 2027;

MySqlError row_failure(MYSQL* m) {
  if (auto ragged = take_ragged_row()) return MySqlError{MySqlErrorKind::Driver, malformed_packet_code, "Malformed packet: " + *ragged};
  if (mysql_errno(m) == unknown_error_code)
    return MySqlError{MySqlErrorKind::Driver, malformed_packet_code,
                      "Malformed packet: a value of a row runs past the end of the packet that carries the row"};
  return error_of(m);
}

}  // namespace

Result<TextOutput, MySqlError> ServerConnection::run(std::string_view sql, Keep keep, const RowSinkFn* sink,
                                                     Later later) {
  if (broken_) return fail(MySqlError{MySqlErrorKind::Io, 2006, "Server has gone away"});
  (void)take_ragged_row();  // nothing of an earlier text
  if (mysql_real_query(handle_, sql.data(), sql.size())) return fail(error_of(handle_));
  TextOutput out;
  MYSQL_RES* res = mysql_use_result(handle_);
  if (!res) {
    if (mysql_field_count(handle_) != 0) return fail(error_of(handle_));
    my_ulonglong n = mysql_affected_rows(handle_);
    out.affected_rows = n == static_cast<my_ulonglong>(-1) ? 0 : n;
  } else {
    // Freed on every way out, an exception included: a result left open puts
    // the connection out of step ("Commands out of sync") for good.
    std::unique_ptr<MYSQL_RES, void (*)(MYSQL_RES*)> result(res, mysql_free_result);
    std::optional<MySqlError> failure;
    bool too_large = false;
    try {
      const unsigned n = mysql_num_fields(res);
      MYSQL_FIELD* fields = mysql_fetch_fields(res);
      std::vector<ColumnInfo> info(n);
      std::vector<Conversion> how(n);
      out.columns.reserve(n);
      for (unsigned i = 0; i < n; ++i) {
        info[i] = ColumnInfo{static_cast<std::uint8_t>(fields[i].type), static_cast<std::uint16_t>(fields[i].flags),
                             static_cast<std::uint32_t>(fields[i].length)};
        how[i] = conversion_of(info[i]);
        std::string_view name(fields[i].name, fields[i].name_length);
        out.columns.push_back(cell::QueryColumn{runtime::utf8_lossy(name), std::string(type_name(info[i]))});
      }
      if (keep == Keep::Text) out.text_rows = TextRows(info);
      std::size_t held = 0;
      cell::Row handed(keep == Keep::Sink ? n : 0);  // reused for every row handed to the sink
      while (MYSQL_ROW row = mysql_fetch_row(res)) {
        if (keep == Keep::None) continue;
        unsigned long* lengths = mysql_fetch_lengths(res);
        held += row_cost(n, lengths);
        if (held > max_result_bytes_) {
          too_large = true;
          failure = MySqlError::other("Result too large: more than " + std::to_string(max_result_bytes_) +
                                      " bytes of rows");
          break;
        }
        if (keep == Keep::Text) {
          // Converted as a reader reaches them; the limit above counts what
          // the converted rows would hold, so it means the same either way
          // (and for rows handed to a sink, which the reply holds instead).
          out.text_rows.append(row, lengths);
          continue;
        }
        // Every value into `into`, a NULL as the empty cell; stops at the
        // first value that does not convert.
        auto convert_row = [&](cell::Row& into) {
          for (unsigned i = 0; i < n && !failure; ++i) {
            if (!row[i]) {
              into[i] = cell::CellValue{};
              continue;
            }
            auto done = convert_into(into[i], how[i], info[i], std::string_view(row[i], lengths[i]));
            if (!done) failure = value_failure(done.error());
          }
        };
        if (keep == Keep::Sink) {
          convert_row(handed);
          if (failure) break;
          (*sink)(handed);
          continue;
        }
        cell::Row cells(n);
        convert_row(cells);
        if (failure) break;
        out.rows.push_back(std::move(cells));
      }
      if (!failure && mysql_errno(handle_)) failure = row_failure(handle_);
    } catch (const std::bad_alloc&) {
      out = TextOutput();
      too_large = true;
      failure = MySqlError::other("Result too large: there is not enough memory for its rows");
    }
    if (too_large || (failure && runtime::breaks_connection(failure->cause()))) {
      // The rest may be endless, or out of step: the stream is given up
      // rather than read to its end, and the connection is replaced before
      // the next statement.
      abandon();
      return fail(std::move(*failure));
    }
    result.reset();  // reads whatever rows are left
    if (failure) {
      (void)drain_results();
      return fail(std::move(*failure));
    }
  }
  if (auto drained = drain_results(); !drained) {
    if (later == Later::Reported || runtime::breaks_connection(drained.error().cause()))
      return fail(std::move(drained.error()));
  }
  return out;
}

Result<void, MySqlError> ServerConnection::run_discard(std::string_view sql) {
  auto r = run(sql, false);
  if (!r) return fail(std::move(r.error()));
  return {};
}

namespace {

// What the library waits for, as poll(2) events, and back.
short poll_events(int status) {
  short events = 0;
  if (status & MYSQL_WAIT_READ) events |= POLLIN;
  if (status & MYSQL_WAIT_WRITE) events |= POLLOUT;
  if (status & MYSQL_WAIT_EXCEPT) events |= POLLPRI;
  return events;
}
int wait_status(short revents) {
  int happened = 0;
  if (revents & (POLLIN | POLLHUP | POLLERR)) happened |= MYSQL_WAIT_READ;
  if (revents & (POLLOUT | POLLHUP | POLLERR)) happened |= MYSQL_WAIT_WRITE;
  if (revents & POLLPRI) happened |= MYSQL_WAIT_EXCEPT;
  return happened;
}

// One wait of a non-blocking connect step: what happened on the socket, or
// MYSQL_WAIT_TIMEOUT when the library's limit passed or `abort` fired. The
// socket is watched in short slices, so the signal is seen soon.
int wait_for_step(MYSQL* m, int status, const runtime::AbortSignal& abort) {
  constexpr int slice_ms = 50;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mysql_get_timeout_value_ms(m));
  for (;;) {
    if (abort.fired()) return MYSQL_WAIT_TIMEOUT;
    int wait_ms = slice_ms;
    if (status & MYSQL_WAIT_TIMEOUT) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return MYSQL_WAIT_TIMEOUT;
      wait_ms = static_cast<int>(std::min<long long>(slice_ms, left.count()));
    }
    pollfd p{static_cast<int>(mysql_get_socket(m)), poll_events(status), 0};
    const int n = ::poll(&p, p.fd >= 0 ? 1 : 0, wait_ms);
    if (n < 0 && errno != EINTR) return MYSQL_WAIT_TIMEOUT;
    if (n > 0) return wait_status(p.revents);
  }
}

// The connect through the library's non-blocking calls, so that the owner's
// abort ends it while it is still opening (a server that accepts and stays
// silent would hold a blocking connect for the whole connect limit): the
// socket is shut down and the step told its time is up, which fails it.
bool connect_watched(MYSQL* m, const MySqlOptions& o, unsigned long flags, const runtime::AbortSignal& abort,
                     bool& aborted) {
  mysql_options(m, MYSQL_OPT_NONBLOCK, nullptr);
  MYSQL* ret = nullptr;
  int status = mysql_real_connect_start(&ret, m, o.host.c_str(), o.user.c_str(),
                                        o.password ? o.password->c_str() : nullptr,
                                        o.database ? o.database->c_str() : nullptr, o.port, nullptr, flags);
  while (status != 0) {
    const int happened = wait_for_step(m, status, abort);
    if (abort.fired() && !aborted) {
      aborted = true;
      if (const auto fd = static_cast<int>(mysql_get_socket(m)); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    status = mysql_real_connect_cont(&ret, m, aborted ? MYSQL_WAIT_TIMEOUT : happened);
  }
  return ret != nullptr && !aborted;
}

}  // namespace

Result<std::unique_ptr<ServerConnection>, MySqlError> open_server_connection(const MySqlOptions& o) {
  // Ended by its owner: no server connection opens again for it.
  if (o.abort && o.abort->fired())
    return fail(MySqlError{MySqlErrorKind::Io, 2013, std::strerror(ECONNABORTED)});
  prepare_client_library();
  MYSQL* m = mysql_init(nullptr);
  if (!m) return fail(MySqlError{MySqlErrorKind::Driver, 2008, "MySQL client ran out of memory"});
  auto conn = std::make_unique<ServerConnection>(m, o.max_result_bytes);

  unsigned int connect_timeout = o.connect_timeout_seconds, read_timeout = read_timeout_seconds,
               write_timeout = write_timeout_seconds;
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &read_timeout);
  mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &write_timeout);
  unsigned int tcp = MYSQL_PROTOCOL_TCP;  // "localhost" too goes over TCP, never a local socket
  mysql_options(m, MYSQL_OPT_PROTOCOL, &tcp);
  my_bool off = 0;
  mysql_options(m, MYSQL_OPT_RECONNECT, &off);  // replacing a lost connection is our decision
  // A server must not be able to ask for files of this machine.
  unsigned int no_local_files = 0;
  mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &no_local_files);
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned long max_packet = 1024ul * 1024 * 1024;  // the protocol's largest value
  mysql_options(m, MYSQL_OPT_MAX_ALLOWED_PACKET, &max_packet);

  std::optional<PemFile> roots, cert, key;
  if (o.tls) {
    const TlsOptions& t = *o.tls;
    my_bool on = 1;
    mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &on);
    mysql_options(m, MARIADB_OPT_TLS_VERSION, "TLSv1.2,TLSv1.3");
    my_bool verify = !t.accept_invalid_certificates && !t.skip_host_name_validation;
    mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    if (t.extra_root) {
      roots.emplace(system_roots_with(*t.extra_root));
      if (!roots->ok()) return fail(MySqlError{MySqlErrorKind::Driver, 2026, "SSL connection error: cannot hold the root certificate in memory"});
      mysql_options(m, MYSQL_OPT_SSL_CA, roots->path().c_str());
    }
    if (t.identity_cert && t.identity_key) {
      cert.emplace(*t.identity_cert);
      key.emplace(*t.identity_key);
      if (!cert->ok() || !key->ok())
        return fail(MySqlError{MySqlErrorKind::Driver, 2026, "SSL connection error: cannot hold the client certificate in memory"});
      mysql_options(m, MYSQL_OPT_SSL_CERT, cert->path().c_str());
      mysql_options(m, MYSQL_OPT_SSL_KEY, key->path().c_str());
    }
  }

  const unsigned long flags = CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS;
  const auto started = std::chrono::steady_clock::now();
  bool aborted = false;
  const bool connected = o.abort ? connect_watched(m, o, flags, *o.abort, aborted)
                                 : mysql_real_connect(m, o.host.c_str(), o.user.c_str(),
                                                      o.password ? o.password->c_str() : nullptr,
                                                      o.database ? o.database->c_str() : nullptr, o.port, nullptr,
                                                      flags) != nullptr;
  if (aborted) return fail(MySqlError{MySqlErrorKind::Io, 2013, std::strerror(ECONNABORTED)});
  if (!connected)
    return fail(refused_connect(connect_failure(m, std::chrono::steady_clock::now() - started, o.connect_timeout_seconds), o));
  check_row_value_counts(m);
  if (o.abort) conn->watch_abort(*o.abort);
  for (const std::string& statement : o.init)
    if (auto done = conn->run_discard(statement); !done) return fail(std::move(done.error()));
  return conn;
}

}  // namespace velmorine::mysql
