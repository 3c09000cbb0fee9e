// One open server connection of the client library and the blocking steps on
// it. Only ever used by one thread at a time: the connection's lock (or a
// batch session's single task) serialises every call.
#pragma once

#include <mysql/connection.hpp>
#include <mysql/error.hpp>
#include <mysql/options.hpp>

#include <cstddef>
#include <memory>
#include <runtime/abort_signal.hpp>
#include <string_view>

struct st_mysql;

namespace velmorine::mysql {

class ServerConnection {
 public:
  ServerConnection(st_mysql* handle, std::size_t max_result_bytes)
      : handle_(handle), max_result_bytes_(max_result_bytes) {}
  ~ServerConnection();
  // The server's id of this connection, what KILL names.
  unsigned long thread_id() const;
  // Registers the connection's socket with `abort` (see MySqlOptions::abort).
  void watch_abort(runtime::AbortSignal& abort);
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // What becomes of the first result set's rows: dropped, converted into
  // `rows`, copied unconverted into `text_rows`, or converted one at a time
  // into a reused row handed to the sink as each is read.
  enum class Keep { None, Cells, Text, Sink };
  // What a failing later statement of a multi-statement text does: a query
  // shows its first result, and the server's refusal of a later statement
  // is read and dropped with the rest (the connection stays in step); a
  // text run for its effects fails with it. A lost connection fails either.
  enum class Later { Dropped, Reported };
  // Sends the text as one query and keeps its first result set; the
  // further results of a multi-statement text are read and dropped.
  // `sink` is for Keep::Sink.
  Result<TextOutput, MySqlError> run(std::string_view sql, Keep keep, const RowSinkFn* sink = nullptr,
                                     Later later = Later::Reported);
  Result<TextOutput, MySqlError> run(std::string_view sql, bool keep_rows) {
    return run(sql, keep_rows ? Keep::Cells : Keep::None);
  }
  // Sends the text and drops every result.
  Result<void, MySqlError> run_discard(std::string_view sql);
  bool no_backslash_escapes() const;
  // The connection's stream was abandoned in the middle of an answer (a
  // result past its limit): it cannot carry another command.
  bool broken() const { return broken_; }

 private:
  Result<void, MySqlError> drain_results();
  // Ends the stream under the library so that it stops reading an answer
  // that may never end; the library then fails fast instead of draining it.
  void abandon();
  st_mysql* handle_;
  // The socket as another thread's abort may end it; retired before the
  // library closes the socket.
  std::shared_ptr<runtime::SocketFence> fence_;
  std::size_t max_result_bytes_;
  bool broken_ = false;
};

// Blocking: connect, TLS, login, default database, init statements.
Result<std::unique_ptr<ServerConnection>, MySqlError> open_server_connection(const MySqlOptions& options);

}  // namespace velmorine::mysql
