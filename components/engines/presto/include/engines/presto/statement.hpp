// One request of the statement protocol: the submission of a SQL text
// (Post) or the fetch of a statement's next reply (Get, the `nextUri` the
// server gave), retried on 429 and 502-504 at most five times, with the
// session changes of a 2xx reply applied before its body is decoded.
//
// A next page is fetched only on the statement URL's origin (scheme, host and
// port), so the session headers and credentials never go anywhere else, an
// https downgrade included. A "Retry-After" wait is capped (the client's
// limits) and ends at once when the awaiting task is cancelled.
#pragma once

#include <engines/presto/client.hpp>
#include <engines/presto/response.hpp>
#include <http/reply_rows.hpp>
#include <runtime/asio.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace velmorine::engines::presto {

struct PostStatement {
  std::string sql;
};
struct GetNext {
  std::string uri;
};
using StatementRequest = std::variant<PostStatement, GetNext>;

struct StatementReply {
  QueryResponse response;
  std::size_t body_bytes = 0;
  // When the reply's rows are one "data" array, they are left in the body
  // (`response.data` is then empty) to be read one at a time.
  std::string body;
  std::optional<http::ArrayMember> data_at;
};

inline constexpr std::uint32_t max_retries = 5;

// The wait a 429 asks for: the first "Retry-After" value as whole seconds
// ("+3" too), 1 second for anything else; never more than `cap`.
std::chrono::seconds retry_after_wait(const http::HeaderMap& reply, std::chrono::seconds cap);

// The reply body as text, by the charset its "Content-Type" names (UTF-8
// unless it names ISO-8859-1), malformed sequences as U+FFFD.
std::string body_text(const http::Response& reply);

// `body_limit` bounds the reply body; a larger one fails as ResultTooLarge
// naming `limit_shown`.
awaitable<Result<StatementReply, StatementError>> statement_execute(StatementClient& client, StatementRequest request,
                                                                    std::size_t body_limit, std::size_t limit_shown);

// Asks the server to cancel a running statement: DELETE on its `nextUri`,
// with the session and credentials, once. What the server answers changes
// nothing for the caller, which is giving the statement up anyway.
awaitable<void> statement_cancel(StatementClient& client, std::string next_uri);

// A wait before a request to `url`; a cancellation of the awaiting task cuts
// it short, with the Request error of a cancelled request.
awaitable<Result<void, StatementError>> pause_for(std::chrono::milliseconds span, const std::string& url);

}  // namespace velmorine::engines::presto
