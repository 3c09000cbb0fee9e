// What opening one server connection needs. The options are fixed once a
// connection exists: every later server connection of it (after a lost
// connection, for a batch insert) is opened with the same ones.
#pragma once

#include <runtime/abort_signal.hpp>

#include <runtime/asio.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmorine::mysql {

struct TlsOptions {
  // Both PEM texts or neither: a client identity.
  std::optional<std::string> identity_cert;
  std::optional<std::string> identity_key;
  // One more trusted root, beside the system's own.
  std::optional<std::string> extra_root;
  bool accept_invalid_certificates = false;
  bool skip_host_name_validation = false;
};

struct MySqlOptions {
  std::string host = "localhost";
  std::uint16_t port = 3306;
  std::string user;  // always sent, an empty one too
  std::optional<std::string> password;
  std::optional<std::string> database;
  std::vector<std::string> init;  // run in order on every server connection
  std::optional<TlsOptions> tls;  // absent: plain connection
  // Where the client library's blocking calls run; required.
  asio::thread_pool* blocking_pool = nullptr;
  // The rows one text may bring back, counted as they take memory (each
  // cell's record and its bytes): more fails the text with "Result too
  // large" instead of exhausting memory. The page limits rows in its SQL.
  std::size_t max_result_bytes = std::size_t{512} << 20;
  // The TCP connection and the server's greeting and login (see below).
  unsigned connect_timeout_seconds = 30;
  // The connection's owner ends it through this signal whatever the server
  // does: every server connection opened with these options (reconnections
  // and batch sessions too) has its socket registered, and none opens once
  // it fired. Absent: nothing outside ends the connection.
  std::shared_ptr<runtime::AbortSignal> abort;
};

// Seconds allowed for one network read or write once connected (a statement
// running longer than the read limit without sending anything is reported as
// a lost connection).
inline constexpr unsigned read_timeout_seconds = 3600;
inline constexpr unsigned write_timeout_seconds = 300;

}  // namespace velmorine::mysql
