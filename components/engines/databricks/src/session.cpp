/*
 * Opens a session with the server and sends the closing calls for sessions and operations.
 * databricks_connect builds the transport from the config, sends OpenSession over it and hands the
 * transport, the returned handle and the current executor to the session object. The destructor
 * uses those three to start a detached CloseSession, and the two background functions do the same
 * for operations. Replies to these closing calls are dropped, so their callers learn nothing of
 * how they ended.
 */
#include <engines/databricks/session.hpp>

#include <engines/databricks/codec.hpp>
#include <engines/databricks/fetch.hpp>

namespace velmorine::engines::databricks {

namespace cc = connection_config;

namespace {

awaitable<void> close_session_task(TransportRef transport, HandleIdentifier id) {
  auto write = [id](thrift::Writer& out) { write_close_session_req(out, id); };
  (void)co_await call_bytes(std::move(transport), "CloseSession", write);
}

// The parameters are taken by value because the task runs detached and may outlive its starter. A
// failed cancel is ignored, so the close is still sent.
awaitable<void> close_operation_task(TransportRef transport, OperationHandle handle, bool cancel_first) {
  if (cancel_first) {
    auto cancel = [handle](thrift::Writer& out) { write_operation_req(out, handle); };
    (void)co_await call_bytes(transport, "CancelOperation", cancel);
  }
  auto close = [handle](thrift::Writer& out) { write_operation_req(out, handle); };
  (void)co_await call_bytes(std::move(transport), "CloseOperation", close);
}

void spawn_detached(const asio::any_io_executor& executor, awaitable<void> task) {
  try {
    asio::co_spawn(executor, std::move(task), asio::detached);
  } catch (...) {
    // Nobody hears of a background close; one that cannot start is dropped too.
  }
}

}  // namespace

bool running_on(const asio::any_io_executor& executor) {
  if (!executor) return false;
  // A strand sits on top of another executor, so the inner one is asked too: on a pool thread
  // outside the strand, the answer is still true.
  if (auto* s = executor.target<asio::strand<asio::any_io_executor>>())
    return s->running_in_this_thread() || running_on(s->get_inner_executor());
  if (auto* p = executor.target<asio::thread_pool::executor_type>()) return p->running_in_this_thread();
  if (auto* i = executor.target<asio::io_context::executor_type>()) return i->running_in_this_thread();
  // An executor of another type cannot be asked, so it counts as not running here, and the
  // session's destructor then sends no close.
  return false;
}

DatabricksSession::~DatabricksSession() {
  if (!transport_ || !running_on(executor_)) return;
  spawn_detached(executor_, close_session_task(transport_, id_));
}

void close_operation_in_background(asio::any_io_executor executor, TransportRef transport, OperationHandle handle) {
  spawn_detached(executor, close_operation_task(std::move(transport), std::move(handle), false));
}

void cancel_operation_in_background(asio::any_io_executor executor, TransportRef transport, OperationHandle handle) {
  spawn_detached(executor, close_operation_task(std::move(transport), std::move(handle), true));
}

std::string endpoint_url(const cc::DatabricksConfig& config) {
  const bool https = config.protocol == cc::HttpProtocol::Https;
  const std::uint16_t port = config.port.value_or(https ? 443 : 80);
  std::string host = config.host;
  // A colon inside the host marks an IPv6 literal, which needs brackets to keep its colons apart
  // from the port's: ::1 becomes [::1], followed by :443 under https with no port set. A host
  // already in brackets stays as it is.
  if (!host.empty() && host.front() != '[' && host.find(':') != std::string::npos) host = "[" + host + "]";
  return std::string(https ? "https" : "http") + "://" + host + ":" + std::to_string(port) + config.http_path;
}

awaitable<Result<SessionHandle, DatabricksError>> databricks_connect(cc::DatabricksConfig config,
                                                                   std::shared_ptr<runtime::AbortSignal> abort) {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(60);
  options.accept_invalid_certs = config.allow_invalid_certs;
  // The bearer token goes to the configured endpoint only.
  options.max_redirections = 0;
  if (config.proxy) options.tunnel = std::get<cc::SshProxyConfig>(*config.proxy);
  auto transport = std::make_shared<DatabricksTransport>(endpoint_url(config),
                                                         std::get<cc::DatabricksTokenAuth>(config.auth).token,
                                                         http::Client(std::move(options)));
  transport->client.end_with(abort);

  const OpenSessionReq req{config.catalog, config.schema};
  auto write = [req](thrift::Writer& out) { write_open_session_req(out, req); };
  auto body = co_await call_bytes(transport, "OpenSession", write);
  if (!body) co_return fail(std::move(body.error()));
  auto reply = decode_reply<OpenSessionResp>("OpenSession", *body, read_open_session_resp);
  if (!reply) co_return fail(std::move(reply.error()));
  // The status is checked before the handle, so a refused session reports the server's status and
  // not the missing-handle error.
  if (reply->status.code != 0)
    co_return fail(DatabricksError::status(reply->status.code, status_error_message(reply->status, "Unknown error")));
  if (!reply->session) co_return fail(DatabricksError::invalid_session("OpenSession did not return session handle"));
  auto executor = co_await asio::this_coro::executor;
  co_return std::make_shared<SessionState>(std::move(*reply->session), std::move(transport), std::move(executor));
}

}  // namespace velmorine::engines::databricks
