// What one SQL Server connection is opened with. Nothing here is global: two
// clients with different settings run side by side.
#pragma once

#include <runtime/abort_signal.hpp>
#include <runtime/asio.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace velmorine::tds {

struct SqlLogin {
  std::string user;
  std::string password;
};
// The operating system's own login: on this platform the user's Kerberos
// ticket cache, for the service principal "MSSQLSvc/<host>:<port>".
struct IntegratedLogin {};

struct ClientConfig {
  std::string host = "localhost";
  std::uint16_t port = 1433;
  std::string database;  // empty: the login's default database
  std::string application_name = "Velmorine";
  // Accept the server's certificate without checking its chain or name.
  bool trust_server_certificate = false;
  std::variant<SqlLogin, IntegratedLogin> auth;
  bool readonly_intent = false;
  // The bytes of one answer; a larger one ends the connection with a
  // protocol error (its packets are bounded with it).
  std::size_t max_response_bytes = std::size_t{1} << 30;
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds login_timeout{30000};
  // Where the steps of an integrated login run (they may wait for the KDC);
  // absent in tests, where they run on the calling task.
  asio::thread_pool* blocking_pool = nullptr;
  // The connection's owner ends it through this signal whatever the server
  // does: the socket of every connection opened with this configuration
  // (reconnections too) is registered, and none opens once it fired.
  std::shared_ptr<runtime::AbortSignal> abort;
};

}  // namespace velmorine::tds
