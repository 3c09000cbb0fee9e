#include "server_connection.hpp"

#include "pem_file.hpp"

#include <mysql/values.hpp>
#include <runtime/ids.hpp>

#include <mysql.h>

#include <mutex>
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

MySqlError value_failure(const MySqlValueError& e) { return MySqlError::other(e.message()); }

void init_library_once() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

}  // namespace

ServerConnection::~ServerConnection() {
  if (handle_) mysql_close(handle_);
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

Result<TextOutput, MySqlError> ServerConnection::run(std::string_view sql, bool keep_rows) {
  if (mysql_real_query(handle_, sql.data(), sql.size())) return fail(error_of(handle_));
  TextOutput out;
  MYSQL_RES* res = mysql_use_result(handle_);
  if (!res) {
    if (mysql_field_count(handle_) != 0) return fail(error_of(handle_));
    my_ulonglong n = mysql_affected_rows(handle_);
    out.affected_rows = n == static_cast<my_ulonglong>(-1) ? 0 : n;
  } else {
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
      out.columns.push_back(cell::QueryColumn{runtime::utf8_lossy(name),
                                              std::string(type_name(info[i]))});
    }
    std::optional<MySqlError> failure;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
      if (!keep_rows) continue;
      unsigned long* lengths = mysql_fetch_lengths(res);
      cell::Row cells(n);
      for (unsigned i = 0; i < n && !failure; ++i) {
        if (!row[i]) continue;  // NULL
        auto done = convert_into(cells[i], how[i], info[i], std::string_view(row[i], lengths[i]));
        if (!done) failure = value_failure(done.error());
      }
      if (failure) break;
      out.rows.push_back(std::move(cells));
    }
    if (!failure && mysql_errno(handle_)) failure = error_of(handle_);
    mysql_free_result(res);  // reads whatever rows are left
    if (failure) {
      // A broken connection has nothing left to drain.
      if (!failure->connection_lost()) (void)drain_results();
      return fail(std::move(*failure));
    }
  }
  if (auto drained = drain_results(); !drained) return fail(std::move(drained.error()));
  return out;
}

Result<void, MySqlError> ServerConnection::run_discard(std::string_view sql) {
  auto r = run(sql, false);
  if (!r) return fail(std::move(r.error()));
  return {};
}

Result<std::unique_ptr<ServerConnection>, MySqlError> open_server_connection(const MySqlOptions& o) {
  init_library_once();
  MYSQL* m = mysql_init(nullptr);
  if (!m) return fail(MySqlError{MySqlErrorKind::Driver, 2008, "MySQL client ran out of memory"});
  auto conn = std::make_unique<ServerConnection>(m);

  unsigned int connect_timeout = connect_timeout_seconds, read_timeout = read_timeout_seconds,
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
  if (!mysql_real_connect(m, o.host.c_str(), o.user.c_str(), o.password ? o.password->c_str() : nullptr,
                          o.database ? o.database->c_str() : nullptr, o.port, nullptr, flags))
    return fail(error_of(m));
  for (const std::string& statement : o.init)
    if (auto done = conn->run_discard(statement); !done) return fail(std::move(done.error()));
  return conn;
}

}  // namespace velmorine::mysql
