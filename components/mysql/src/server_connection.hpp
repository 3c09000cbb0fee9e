// One open server connection of the client library and the blocking steps on
// it. Only ever used by one thread at a time: the connection's lock (or a
// batch session's single task) serialises every call.
#pragma once

#include <mysql/connection.hpp>
#include <mysql/error.hpp>
#include <mysql/options.hpp>

#include <memory>
#include <string_view>

struct st_mysql;

namespace velmorine::mysql {

class ServerConnection {
 public:
  explicit ServerConnection(st_mysql* handle) : handle_(handle) {}
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Sends the text as one query and converts its first result set; the
  // further results of a multi-statement text are read and dropped (a
  // failure among them fails the text).
  Result<TextOutput, MySqlError> run(std::string_view sql, bool keep_rows);
  // Sends the text and drops every result.
  Result<void, MySqlError> run_discard(std::string_view sql);
  bool no_backslash_escapes() const;

 private:
  Result<void, MySqlError> drain_results();
  st_mysql* handle_;
};

// Blocking: connect, TLS, login, default database, init statements.
Result<std::unique_ptr<ServerConnection>, MySqlError> open_server_connection(const MySqlOptions& options);

}  // namespace velmorine::mysql
