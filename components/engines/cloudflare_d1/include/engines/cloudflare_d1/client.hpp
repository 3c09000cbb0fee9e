// The Cloudflare D1 client: the database's "raw" query endpoint, the API
// token sent as a bearer token, and an HTTP client shared by copies. Every
// operation is one POST of {"sql": ...}; D1 answers one result per
// statement, and the operations read the last.
#pragma once

#include <cell/query_output.hpp>
#include <cloudflare_api/error.hpp>
#include <connection_config/options.hpp>
#include <http/client.hpp>
#include <runtime/asio.hpp>
#include <runtime/result.hpp>
#include <url/url.hpp>

#include <string>
#include <vector>

namespace velmorine::engines::cloudflare_d1 {

using cloudflare_api::CloudflareD1Error;

struct CloudflareD1Client {
  url::Url url;
  std::string api_token;
  http::Client http;
  // A reply body past this ends the operation with ResultTooLarge.
  std::size_t max_result_bytes = http::default_max_body_bytes;
};

// Sends nothing.
Result<CloudflareD1Client, CloudflareD1Error> cloudflare_api_client(connection_config::CloudflareD1Config config);

awaitable<Result<cell::QueryOutput, CloudflareD1Error>> d1_query_rows(CloudflareD1Client client, std::string sql);
awaitable<Result<void, CloudflareD1Error>> d1_execute(CloudflareD1Client client, std::string sql);
// The statements as one request, which D1 runs as one batch: applied all
// together or, when one fails, not at all.
awaitable<Result<void, CloudflareD1Error>> d1_batch(CloudflareD1Client client, std::vector<std::string> sqls);

}  // namespace velmorine::engines::cloudflare_d1
