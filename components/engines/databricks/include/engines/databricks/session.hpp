// A Databricks connection: the session that "OpenSession" gave, on its
// transport, behind a FIFO lock that one statement holds from ExecuteStatement
// to its last fetch. When the last holder lets the session go it sends
// "CloseSession" in the background, if that happens on a thread of the
// runtime; otherwise the session just ends.
#pragma once

#include <engines/databricks/error.hpp>
#include <engines/databricks/records.hpp>
#include <engines/databricks/transport.hpp>
#include <connection_config/options.hpp>
#include <runtime/async_mutex.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace velmorine::engines::databricks {

// Bounds on one statement: more rows, more reply bytes over all its calls,
// or more bytes held by its converted rows together with the reply being
// read, end it with ResultTooLarge (and cancel it on the warehouse).
struct StatementLimits {
  std::size_t max_rows = 1'000'000;
  std::size_t max_bytes = 512u * 1024 * 1024;
  std::chrono::milliseconds poll_budget{std::chrono::minutes(10)};
};

class DatabricksSession {
 public:
  DatabricksSession(HandleIdentifier id, TransportRef transport, asio::any_io_executor executor)
      : id_(std::move(id)), transport_(std::move(transport)), executor_(std::move(executor)) {}
  ~DatabricksSession();
  DatabricksSession(const DatabricksSession&) = delete;
  DatabricksSession& operator=(const DatabricksSession&) = delete;

  const HandleIdentifier& id() const { return id_; }
  const TransportRef& transport() const { return transport_; }
  StatementLimits limits;

 private:
  HandleIdentifier id_;
  TransportRef transport_;
  asio::any_io_executor executor_;  // where the close goes
};

struct SessionState {
  template <class... A>
  explicit SessionState(A&&... a) : session(std::forward<A>(a)...) {}
  runtime::AsyncMutex mutex;
  DatabricksSession session;  // only while holding the lock
};

using SessionHandle = std::shared_ptr<SessionState>;

// "{scheme}://{host}:{port}{http_path}", an IPv6 host in brackets, the port
// always written (443 or 80 when absent).
std::string endpoint_url(const connection_config::DatabricksConfig& config);

// Builds the HTTP client and the transport and opens the session.
// Every request of the session ends once `abort` fires (EngineContext::abort).
awaitable<Result<SessionHandle, DatabricksError>> databricks_connect(connection_config::DatabricksConfig config,
                                                                   std::shared_ptr<runtime::AbortSignal> abort = nullptr);

// Fire and forget on `executor`: the reply or failure is dropped.
void close_operation_in_background(asio::any_io_executor executor, TransportRef transport, OperationHandle handle);
// CancelOperation, then CloseOperation, for an operation given up midway.
void cancel_operation_in_background(asio::any_io_executor executor, TransportRef transport, OperationHandle handle);

// Whether the calling thread runs tasks of the executor's pool.
bool running_on(const asio::any_io_executor& executor);

}  // namespace velmorine::engines::databricks
