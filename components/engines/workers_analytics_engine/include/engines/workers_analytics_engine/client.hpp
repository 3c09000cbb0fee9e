// The Workers Analytics Engine client: the account's SQL endpoint, the API
// token as a bearer token, an HTTP client shared by copies. A query posts
// the SQL text itself; the reply names the columns and holds one object per
// row. The kind is read-only: nothing here changes data.
#pragma once

#include <cell/query_output.hpp>
#include <cloudflare_api/error.hpp>
#include <http/client.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>
#include <url/url.hpp>

#include <string>

namespace velmorine::engines::workers_analytics_engine {

using WorkersAnalyticsEngineError = cloudflare_api::CloudflareD1Error;

struct WorkersAnalyticsEngineClient {
  url::Url url;
  std::string api_token;
  http::Client http;
  // A reply body past this ends the query with ResultTooLarge.
  std::size_t max_result_bytes = http::default_max_body_bytes;
};

// Sends nothing.
Result<WorkersAnalyticsEngineClient, WorkersAnalyticsEngineError> cloudflare_client_new(std::string account_id,
                                                                                        std::string api_token);

// The duration is measured here, up to the decoded reply.
awaitable<Result<cell::QueryOutput, WorkersAnalyticsEngineError>> workers_analytics_engine_query(
    WorkersAnalyticsEngineClient client, std::string sql);

}  // namespace velmorine::engines::workers_analytics_engine
