#include <engines/databricks/statement.hpp>

#include <engines/databricks/codec.hpp>
#include <engines/databricks/fetch.hpp>

#include <functional>
#include <limits>

namespace velmorine::engines::databricks {

namespace {

using std::chrono::milliseconds;

// Owns the server-side operation until the run settles its fate: closed
// after success, cancelled and closed on every other way out, the
// destruction of an abandoned run's frame included.
class OperationGuard {
 public:
  OperationGuard(asio::any_io_executor ex, TransportRef t) : executor_(std::move(ex)), transport_(std::move(t)) {}
  ~OperationGuard() {
    if (handle_) cancel_operation_in_background(executor_, transport_, std::move(*handle_));
  }
  OperationGuard(const OperationGuard&) = delete;
  OperationGuard& operator=(const OperationGuard&) = delete;

  // The operation the ExecuteStatement reply named, however far the reply
  // was read. One the server closed itself (direct results with a close
  // reply) needs nothing more from us, whatever follows.
  void hold(const OperationSeen& seen) {
    if (!seen.closed_by_server) handle_ = seen.handle;
  }
  // A run that ended well: a plain close.
  void finish() {
    if (handle_) close_operation_in_background(executor_, transport_, std::move(*handle_));
    handle_.reset();
  }

 private:
  asio::any_io_executor executor_;
  TransportRef transport_;
  std::optional<OperationHandle> handle_;
};

// A run's bound: the reply bytes of all its calls, and the rows converted so
// far with the reply being read, may each come to `max_bytes`.
struct Budget {
  std::size_t max_bytes;
  std::size_t used = 0;  // reply bytes
  std::size_t rows = 0;  // what the converted rows hold
  // The next reply may bring what neither count has taken yet.
  std::optional<std::size_t> left() const {
    const std::size_t taken = std::max(used, rows);
    return max_bytes > taken ? max_bytes - taken : 1;
  }
  DatabricksError exceeded() const {
    return DatabricksError::too_large("more than " + std::to_string(max_bytes) + " bytes of replies");
  }
};

// `read` takes the reader and the row bound: the reply is held while its
// rows become cells, so the two count together, with the earlier pages'.
template <class Resp, class ReadReply>
awaitable<Result<Resp, DatabricksError>> call(TransportRef transport, std::string method, RequestWriter write,
                                              ReadReply read, Budget& budget) {
  auto body = co_await call_bytes(std::move(transport), method, std::move(write), budget.left());
  if (!body) {
    if (body.error().kind == DatabricksError::Kind::Http && body.error().failure.body_too_large)
      co_return fail(budget.exceeded());
    co_return fail(std::move(body.error()));
  }
  budget.used += body->size();
  RowBound bound{budget.rows + body->size(), budget.max_bytes};
  auto reply = decode_reply<Resp>(method, *body, [&](thrift::Reader& in) { return read(in, bound); });
  budget.rows = bound.held - body->size();
  std::string().swap(*body);  // released before the caller goes on
  if (bound.passed) co_return fail(budget.exceeded());
  co_return std::move(reply);
}

// The reader of a reply that carries no rows.
template <class Resp, Read<Resp> (*read)(thrift::Reader&)>
Read<Resp> without_rows(thrift::Reader& in, RowBound&) {
  return read(in);
}

awaitable<void> sleep_for(milliseconds span) {
  asio::steady_timer timer(co_await asio::this_coro::executor, span);
  co_await timer.async_wait(asio::use_awaitable);
}

awaitable<Result<OperationStatusResp, DatabricksError>> poll_operation(DatabricksSession& session,
                                                                       const OperationHandle& handle, Budget& budget) {
  const auto deadline = std::chrono::steady_clock::now() + session.limits.poll_budget;
  milliseconds pause(100);
  for (;;) {
    auto write = [handle](thrift::Writer& out) { write_operation_req(out, handle); };
    auto reply = co_await call<OperationStatusResp>(session.transport(), "GetOperationStatus", write,
                                                    without_rows<OperationStatusResp, read_get_operation_status_resp>, budget);
    if (!reply) co_return fail(std::move(reply.error()));
    if (reply->state) {
      if (auto failure = state_failure(*reply)) co_return fail(std::move(*failure));
      if (*reply->state == 2) co_return std::move(*reply);
    } else if (reply->status.code != 0) {
      co_return fail(DatabricksError::status(reply->status.code,
                                             status_error_message(reply->status, "GetOperationStatus failed")));
    }
    if (std::chrono::steady_clock::now() >= deadline)
      co_return fail(DatabricksError::operation_failed("Operation polling timed out after 10 minutes"));
    co_await sleep_for(pause);
    pause = std::min(pause * 2, milliseconds(2000));
  }
}

Result<void, DatabricksError> append_page(StatementResult& result, FetchedPage page, std::size_t max_rows) {
  if (page.rows.size() > max_rows - result.rows.size())
    return fail(DatabricksError::too_large("more than " + std::to_string(max_rows) + " rows"));
  if (result.rows.empty()) {
    result.rows = std::move(page.rows);
  } else {
    result.rows.reserve(result.rows.size() + page.rows.size());
    for (auto& row : page.rows) result.rows.push_back(std::move(row));
  }
  return {};
}

}  // namespace

std::optional<std::uint32_t> server_duration(const OperationStatusResp& finished) {
  if (!finished.started || !finished.completed || *finished.completed < *finished.started) return std::nullopt;
  const auto span = static_cast<std::uint64_t>(*finished.completed) - static_cast<std::uint64_t>(*finished.started);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(span, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<DatabricksError> state_failure(const OperationStatusResp& reply) {
  const std::int32_t state = reply.state.value_or(0);
  switch (state) {
    case 0: case 1: case 2: case 7: return std::nullopt;
    case 3: return DatabricksError::operation_failed("Operation was canceled");
    case 4: return DatabricksError::operation_failed("Operation was closed unexpectedly");
    case 5: return DatabricksError::operation_failed(operation_error_message(reply));
    case 8: return DatabricksError::operation_failed("Operation timed out on server");
    default: return DatabricksError::operation_failed("Unexpected operation state: " + std::to_string(state));
  }
}

awaitable<Result<StatementResult, DatabricksError>> databricks_execute_statement(DatabricksSession& session,
                                                                                 std::string sql) {
  const TransportRef transport = session.transport();
  Budget budget{session.limits.max_bytes};
  OperationGuard guard(co_await asio::this_coro::executor, transport);

  // 1-2: the statement, and the handle that names its operation from now on.
  const HandleIdentifier session_id = session.id();
  auto write_execute = [session_id, sql = std::move(sql)](thrift::Writer& out) {
    write_execute_statement_req(out, session_id, sql);
  };
  // The guard takes the handle once the reply named it, however the reading
  // ended: a reply refused after it (too large, or broken) still has its
  // operation cancelled.
  OperationSeen seen;
  using namespace std::placeholders;
  auto executed = co_await call<ExecuteStatementResp>(
      transport, "ExecuteStatement", write_execute, std::bind(read_execute_statement_resp, _1, _2, std::ref(seen)),
      budget);
  guard.hold(seen);
  if (!executed) co_return fail(std::move(executed.error()));
  ExecuteStatementResp& reply = *executed;
  if (status_failed(reply.status.code))
    co_return fail(DatabricksError::status(reply.status.code, status_error_message(reply.status, "Execute failed")));
  if (!reply.handle) co_return fail(DatabricksError::operation_failed("No operation handle returned"));
  const OperationHandle handle = *reply.handle;

  // 3-4: finished already in the direct results, or polled until it is.
  std::optional<OperationStatusResp> finished;
  if (reply.direct && reply.direct->operation_status) {
    auto& status = *reply.direct->operation_status;
    if (status_failed(status.status.code))
      co_return fail(DatabricksError::status(status.status.code,
                                             status_error_message(status.status, "GetOperationStatus failed")));
    if (status.state) {
      if (auto failure = state_failure(status)) co_return fail(std::move(*failure));
      if (*status.state == 2) finished = std::move(status);
    }
  }
  if (!finished) {
    auto polled = co_await poll_operation(session, handle, budget);
    if (!polled) co_return fail(std::move(polled.error()));
    finished = std::move(*polled);
  }

  // 5-6: what the finished status says.
  StatementResult result;
  result.rows_affected = finished->modified_rows;
  result.duration = server_duration(*finished);
  const bool has_result_set = finished->has_result_set.value_or(handle.has_result_set);
  if (!has_result_set) {
    guard.finish();
    co_return result;
  }

  // 7: the metadata and the first page, from the direct results where they came.
  std::optional<ResultSetMetadataResp> metadata;
  std::optional<FetchResultsResp> pending;
  if (reply.direct) {
    metadata = std::move(reply.direct->metadata);
    pending = std::move(reply.direct->result_set);
    if (!metadata && pending && pending->metadata) metadata = std::move(pending->metadata);
  }
  if (!metadata && !pending) {
    auto write = [handle](thrift::Writer& out) { write_fetch_results_req(out, handle, 4, true); };
    auto first = co_await call<FetchResultsResp>(transport, "FetchResults", write, read_fetch_results_resp, budget);
    if (!first) co_return fail(std::move(first.error()));
    pending = std::move(*first);
    if (pending->metadata) metadata = std::move(pending->metadata);
  }
  if (!metadata) {
    auto write = [handle](thrift::Writer& out) { write_operation_req(out, handle); };
    auto got = co_await call<ResultSetMetadataResp>(transport, "GetResultSetMetadata", write,
                                                    without_rows<ResultSetMetadataResp, read_get_result_set_metadata_resp>, budget);
    if (!got) co_return fail(std::move(got.error()));
    metadata = std::move(*got);
  }

  // 8: the metadata's checks, then the columns.
  if (status_failed(metadata->status.code))
    co_return fail(DatabricksError::status(metadata->status.code,
                                           status_error_message(metadata->status, "GetResultSetMetadata failed")));
  if (metadata->result_format && (*metadata->result_format == 0 || *metadata->result_format == 3))
    co_return fail(DatabricksError::unsupported_format("result format " + std::to_string(*metadata->result_format) +
                                                       " is not supported; disable Arrow results on the cluster"));
  if (!metadata->schema) co_return fail(DatabricksError::operation_failed("No schema returned from metadata"));
  const std::vector<ColumnDesc> descs = std::move(*metadata->schema);
  result.columns = query_columns(descs);

  // 9: the pages, in order, while the server has more.
  bool fetched_before = false;
  for (;;) {
    if (pending) {
      auto page = fetch_rows(descs, std::move(*pending));
      pending.reset();
      if (!page) co_return fail(std::move(page.error()));
      fetched_before = true;
      const bool more = page->has_more;
      if (auto appended = append_page(result, std::move(*page), session.limits.max_rows); !appended)
        co_return fail(std::move(appended.error()));
      if (!more) break;
    }
    const std::int32_t orientation = fetched_before ? 0 : 4;
    auto write = [handle, orientation](thrift::Writer& out) { write_fetch_results_req(out, handle, orientation, false); };
    auto next = co_await call<FetchResultsResp>(transport, "FetchResults", write, read_fetch_results_resp, budget);
    if (!next) co_return fail(std::move(next.error()));
    pending = std::move(*next);
  }

  // 10
  guard.finish();
  co_return result;
}

}  // namespace velmorine::engines::databricks
