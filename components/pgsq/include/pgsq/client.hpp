// One authenticated PostgreSQL-protocol connection and the operations that
// open it and run simple queries on it.
#pragma once

#include <pgsq/config.hpp>
#include <pgsq/raw_rows.hpp>
#include <pgsq/stream.hpp>
#include <pgsq/type_names.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace velmorine::pgsq {

class PgClient {
 public:
  PgClient(PgsqConfig config, PgStream stream) : config_(std::move(config)), stream_(std::move(stream)) {}
  PgClient(PgClient&&) noexcept = default;
  PgClient& operator=(PgClient&&) noexcept = default;

  const PgsqConfig& config() const { return config_; }
  PgStream& stream() { return stream_; }
  // Type names looked up on this connection (OID -> name; may be empty).
  std::unordered_map<std::uint32_t, std::string>& type_name_cache() { return type_name_cache_; }

  // False once an exchange broke off and no fresh connection could take the
  // stream's place. Such a stream is closed and never spoken on again: it is
  // out of step at best, and a socket that already reported its failure may
  // never report readiness again, so a further write on it would wait forever.
  bool in_step() const { return in_step_; }
  void close_out_of_step() {
    stream_.raw().close();
    in_step_ = false;
  }
  // The key of the backend serving this client (none once out of step).
  std::optional<BackendKeyData> backend_key() const {
    return in_step_ ? stream_.backend_key() : std::nullopt;
  }

 private:
  PgsqConfig config_;
  PgStream stream_;
  std::unordered_map<std::uint32_t, std::string> type_name_cache_;
  bool in_step_ = true;
};

// Opens a ready connection: transport (TCP, or the tunnel of `proxy`), SSL
// negotiation by `ssl_mode`, start-up and authentication, then `initial`.
awaitable<Result<PgClient, PgsqError>> pgsq_connect(PgsqConfig config);

// The same over a transport the caller already opened (a tunnel channel, a
// socket): SSL negotiation onwards. TLS still names `config.host`.
awaitable<Result<PgClient, PgsqError>> pgsq_connect_stream(PgsqConfig config, net::Stream transport);

// Sends the StartupMessage and answers the server's authentication requests
// until ReadyForQuery.
awaitable<Result<void, PgsqError>> pgsq_startup(PgStream& stream, const PgsqConfig& config);

// Asks the server to cancel what the backend named by `key` is running: a
// CancelRequest on a connection of its own (TCP or the configured tunnel,
// never TLS, which the server does not ask for here), bounded by the connect
// step limit. The server answers nothing; the cancelled statement fails on
// its own connection with the server's error.
awaitable<Result<void, PgsqError>> pgsq_cancel_request(PgsqConfig config, BackendKeyData key);

// Writes the SSLRequest and reads the one-byte answer: true for 'S', false for
// 'N'; any other byte is an error.
awaitable<Result<bool, PgsqError>> negotiate_ssl(net::Stream& transport);

// ---- the simple-query exchange ----

struct CommandCompleteResult {
  std::uint64_t count = 0;
};
struct RawRowSet {
  std::vector<FieldDescription> columns;
  RawRows rows;
};
using RawQueryResult = std::variant<CommandCompleteResult, RawRowSet>;

// Sees the rows of an answer's first row set while the exchange still
// reads them, so that a caller can convert them as they come instead of
// after the last one. It runs between reads, inside the exchange.
class RowObserver {
 public:
  virtual ~RowObserver() = default;
  // The first row set's columns, named, when every type is already known
  // (built in, or in the connection's cache); a set whose types need a
  // lookup is not shown and its rows stay for the caller as usual.
  virtual void begin(const std::vector<PgColumn>& columns) = 0;
  // More rows of that set are in `rows`. The observer keeps its own place
  // and may release the rows it is done with (RawRows::release_before).
  virtual void arrived(RawRows& rows) = 0;
};

// One Query and its results until ReadyForQuery, without naming and without
// reconnecting; `observer`, when given, is shown the first row set.
awaitable<Result<std::vector<RawQueryResult>, PgsqError>> execute_simple_query(PgClient& client, std::string sql,
                                                                               RowObserver* observer = nullptr);

struct RowSet {
  std::vector<PgColumn> columns;
  RawRows rows;  // cells stay the server's bytes until decoded
};
using SimpleQueryResult = std::variant<CommandCompleteResult, RowSet>;

// The whole operation behind every SQL text the system runs: the exchange,
// naming each column (built-in table, then this connection's cache, then one
// lookup per unknown OID), and recovery: after any failure except the
// server's ErrorResponse the client closes its stream and opens a fresh
// connection from its own configuration (initial SQL included) before it
// reports the failure. When the fresh connection cannot be opened the connect
// error is returned instead, and the client stays out of step: the next call
// opens a connection first and fails at once with the connect error when that
// fails again, so every call answers while the server is away and the first
// one after it is back succeeds.
//
// With `observer`, the first row set's rows are shown to it as they arrive
// (see RowObserver); they are still in the result's row set afterwards,
// less what the observer released.
awaitable<Result<std::vector<SimpleQueryResult>, PgsqError>> simple_query(PgClient& client, std::string sql,
                                                                          RowObserver* observer = nullptr);

// The columns of `fields` named without a lookup, when every type is built
// in or in the client's cache; nothing otherwise.
std::optional<std::vector<PgColumn>> columns_named_now(PgClient& client, const std::vector<FieldDescription>& fields);

// The affected-row count of INSERT, UPDATE, DELETE, MERGE and COPY tags.
std::optional<std::uint64_t> rows_from_command_tag(std::string_view tag);

// The Server error's text: "Severity: ERROR, Code: 42P01, Message: ...".
PgsqError format_pg_error_fields(const std::vector<ErrorField>& fields);

}  // namespace velmorine::pgsq
