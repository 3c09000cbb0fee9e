// The client of one BigQuery connection: the REST base, the token source and
// the HTTP client (shared by every copy), the project and the default
// dataset. Copies are cheap and used without a lock.
#pragma once

#include <engines/bigquery/credentials.hpp>
#include <engines/bigquery/error.hpp>
#include <http/client.hpp>
#include <http/reply_rows.hpp>
#include <json/value.hpp>
#include <runtime/asio.hpp>
#include <url/form_urlencoded.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace velmorine::engines::bigquery {

inline constexpr std::string_view default_api_origin = "https://bigquery.googleapis.com";

// jobs.query and getQueryResults ask the service to wait up to 30 s; a
// request unanswered after this long fails as a time-out.
inline constexpr std::chrono::seconds request_time_limit{90};
inline constexpr std::chrono::seconds connect_time_limit{30};

struct RestCore {
  std::string base;  // origin + "/bigquery/v2"
  http::Client http;
  TokenSource tokens;
};

struct BigQueryClient {
  std::shared_ptr<const RestCore> rest;
  std::shared_ptr<const std::string> project_id;
  std::shared_ptr<const std::optional<std::string>> dataset;
};

// Parses the key, obtains the first token, chooses the project (the given
// one, even empty, else the key's). `api_origin` is where the REST calls go.
// Every request, the token's included, ends once `abort` fires.
awaitable<Result<BigQueryClient, BigQueryError>> new_bigquery_client(
    std::string key_text, std::optional<std::string> project_id, std::optional<std::string> dataset,
    std::string api_origin, std::shared_ptr<runtime::AbortSignal> abort = nullptr);

// The reply bytes one statement may take over all its requests.
struct ReplyBudget {
  std::size_t max_bytes = http::default_max_body_bytes;
  std::size_t used = 0;
  // A reply's "rows" array is left out of the decoded reply and stays in
  // its body, to be read one row at a time; what the rows converted so far
  // hold counts with that body against `max_bytes`.
  std::string body;
  std::optional<http::ArrayMember> rows_at;
  std::size_t held = 0;
};

// One authorised REST request under the base: the decoded JSON of a 2xx
// reply, or the Http error text (the service's "message", the HTTP client's
// description, "error decoding response body", "token source failed: {}").
// With a budget, a reply past what is left of it fails with ResultTooLarge.
awaitable<Result<json::Value, BigQueryError>> rest_call(const BigQueryClient& client, std::string method,
                                                        std::string path, url::QueryPairs query,
                                                        std::optional<std::string> body,
                                                        ReplyBudget* budget = nullptr);

}  // namespace velmorine::engines::bigquery
