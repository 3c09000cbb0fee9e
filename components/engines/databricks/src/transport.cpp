/*
 * Sends Thrift calls as HTTP POSTs and returns the raw reply bytes. call_bytes takes the next
 * sequence id, has encode_call wrap the request into a message, and passes it to
 * databricks_transport_send, which repeats it a limited number of times while the warehouse
 * reports itself temporarily unavailable. Decoding happens elsewhere, with two helpers from here:
 * read_reply_header consumes the message header and turns a server exception into an error, and
 * no_success_field words the error for a reply without a result.
 */
#include <engines/databricks/transport.hpp>

#include <engines/databricks/codec.hpp>
#include <runtime/ids.hpp>

namespace velmorine::engines::databricks {

namespace {

// A header value may not hold a control character other than tab, nor 0x7F;
// such a token never reaches the network.
bool header_safe(std::string_view value) {
  for (char ch : value) {
    // Plain char may be signed: byte 0xE9 would then be -23, fall below 0x20 and be refused, while
    // as unsigned it is 233 and passes.
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

http::HttpFailure invalid_header_failure(const std::string& url) {
  http::HttpFailure f;
  f.classification = http::HttpFailureClass::Builder;
  f.text = "failed to parse header value";
  f.causes = {http::HttpCause{f.text}};
  f.url = url;
  return f;
}

awaitable<void> pause(std::chrono::milliseconds span) {
  asio::steady_timer timer(co_await asio::this_coro::executor, span);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

awaitable<Result<std::string, DatabricksError>> databricks_transport_send(TransportRef transport, std::string body,
                                                                          std::optional<std::size_t> max_body_bytes) {
  if (!header_safe(transport->token)) co_return fail(DatabricksError::http(invalid_header_failure(transport->url)));
  for (std::uint32_t tries = 0;;) {
    // Tries are counted before each send, so the request goes out at most max_send_tries times.
    // Only a 503 naming TEMPORARILY_UNAVAILABLE leads back here; every other outcome returns.
    if (tries >= max_send_tries)
      co_return fail(DatabricksError::http_message("warehouse did not become available within the retry window"));
    ++tries;
    http::Request request;
    request.method = "POST";
    request.url = transport->url;
    request.headers.append("content-type", "application/x-thrift");
    request.headers.append("authorization", "Bearer " + transport->token);
    // Copied, not moved, since a retry sends the same bytes again, sequence id included.
    request.body = body;
    request.max_body_bytes = max_body_bytes;
    auto sent = co_await transport->client.send(std::move(request));
    if (!sent) co_return fail(DatabricksError::http(std::move(sent.error())));
    http::Response reply = std::move(*sent);
    if (reply.status >= 200 && reply.status <= 299) co_return std::move(reply.body);
    const std::string text = runtime::utf8_lossy(reply.body);
    if (reply.status == 503 && text.find("TEMPORARILY_UNAVAILABLE") != std::string::npos) {
      co_await pause(transport->retry_pause);
      continue;
    }
    co_return fail(DatabricksError::http_message("HTTP " + http::status_with_reason(reply.status) + ": " + text));
  }
}

Result<std::string, DatabricksError> encode_call(std::string_view method, std::int32_t sequence_id,
                                                 const RequestWriter& write_request) {
  thrift::Writer out(call_buffer_bytes);
  out.message_begin(method, thrift::MessageType::Call, sequence_id);
  out.field_begin(thrift::Type::Struct, 1);  // req
  write_request(out);
  // Ends the argument struct that holds field 1; what goes inside that field comes from
  // write_request.
  out.field_stop();
  auto bytes = std::move(out).finish();
  if (!bytes) return fail(DatabricksError::thrift(bytes.error()));
  return std::move(*bytes);
}

awaitable<Result<std::string, DatabricksError>> call_bytes(TransportRef transport, std::string method,
                                                           RequestWriter write_request,
                                                           std::optional<std::size_t> max_body_bytes) {
  // fetch_add returns the value before the increment, so successive calls sharing this transport
  // get different ids.
  const std::int32_t id = transport->next_sequence_id.fetch_add(1);
  auto message = encode_call(method, id, write_request);
  if (!message) co_return fail(std::move(message.error()));
  co_return co_await databricks_transport_send(std::move(transport), std::move(*message), max_body_bytes);
}

Result<void, DatabricksError> read_reply_header(thrift::Reader& in, std::string_view method) {
  auto header = in.read_message_begin();
  if (!header)
    return fail(DatabricksError::thrift("read message begin: " + std::string(thrift::error_text(header.error()))));
  if (header->type == thrift::MessageType::Exception) {
    // The exception body follows the header directly, so the same reader goes on with it. If it
    // cannot be read, the error still names the method but ends after the colon.
    auto message = read_exception_message(in);
    return fail(DatabricksError::thrift("server exception for " + std::string(method) + ": " +
                                        (message ? *message : std::string())));
  }
  return {};
}

DatabricksError no_success_field(std::string_view method) {
  return DatabricksError::thrift("no success field in response for " + std::string(method));
}

}  // namespace velmorine::engines::databricks
