// Every call is one Thrift message POSTed to the warehouse's endpoint; the
// reply message is the response body. The transport is shared by the session
// and by the background calls still to be made, each holding a reference.
//
//   auto reply = co_await call<StatusResp>(transport, "CloseSession",
//       [&](thrift::Writer& out) { write_close_session_req(out, id); }, read_status_resp);
#pragma once

#include <engines/databricks/error.hpp>
#include <http/client.hpp>
#include <runtime/asio.hpp>
#include <thrift/reader.hpp>
#include <thrift/writer.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmorine::engines::databricks {

inline constexpr std::size_t call_buffer_bytes = 1'048'576;
inline constexpr std::uint32_t max_send_tries = 60;

struct DatabricksTransport {
  DatabricksTransport(std::string u, std::string t, http::Client c) : url(std::move(u)), token(std::move(t)), client(std::move(c)) {}
  std::string url;
  std::string token;
  http::Client client;
  std::atomic<std::int32_t> next_sequence_id{1};
  // The pause after a reply that says the warehouse is still starting.
  std::chrono::milliseconds retry_pause{std::chrono::seconds(5)};
};

using TransportRef = std::shared_ptr<DatabricksTransport>;

// One POST of an encoded message, repeated (same bytes) while the warehouse
// answers 503 with "TEMPORARILY_UNAVAILABLE", 60 tries at most. A reply body
// larger than `max_body_bytes` (when given) fails as an HTTP body failure
// marked body_too_large.
awaitable<Result<std::string, DatabricksError>> databricks_transport_send(TransportRef transport, std::string body,
                                                                          std::optional<std::size_t> max_body_bytes);

using RequestWriter = std::function<void(thrift::Writer&)>;

// The call message: header (strict, type call), the "{}_args" struct with
// its field `req` (struct, id 1), then the two stop bytes.
Result<std::string, DatabricksError> encode_call(std::string_view method, std::int32_t sequence_id,
                                                 const RequestWriter& write_request);

// Takes the next sequence id, writes the call and sends it: the reply body.
awaitable<Result<std::string, DatabricksError>> call_bytes(TransportRef transport, std::string method,
                                                           RequestWriter write_request,
                                                           std::optional<std::size_t> max_body_bytes = {});

// Reads the header of a reply message; an exception reply becomes
// "server exception for {}: {}". Leaves the reader at the result struct.
Result<void, DatabricksError> read_reply_header(thrift::Reader& in, std::string_view method);
DatabricksError no_success_field(std::string_view method);

// The response struct from field 0 of the reply's result struct (the last
// one, when several come); other fields skipped.
// `read` takes the reader and answers Result<Resp, thrift::ThriftError>.
template <class Resp, class ReadResponse>
Result<Resp, DatabricksError> decode_reply(std::string_view method, std::string_view body, ReadResponse&& read) {
  thrift::Reader in(body);
  if (auto h = read_reply_header(in, method); !h) return fail(std::move(h.error()));
  std::optional<Resp> response;
  for (;;) {
    auto f = in.read_field_begin();
    if (!f) return fail(DatabricksError::thrift(f.error()));
    if (f->stop()) break;
    if (f->id == 0) {
      auto r = read(in);
      if (!r) return fail(DatabricksError::thrift(r.error()));
      response = std::move(*r);
    } else if (auto s = in.skip(f->type); !s) {
      return fail(DatabricksError::thrift(s.error()));
    }
  }
  if (!response) return fail(no_success_field(method));
  return std::move(*response);
}

}  // namespace velmorine::engines::databricks
