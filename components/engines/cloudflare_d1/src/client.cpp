#include <engines/cloudflare_d1/client.hpp>
#include <cloudflare_api/api.hpp>

#include "records.hpp"

#include <database/statement_join.hpp>
#include <http/json_cells.hpp>
#include <http/reply.hpp>

namespace velmorine::engines::cloudflare_d1 {

using cloudflare_api::cloudflare_api_origin;
using cloudflare_api::exchange_limit;
using cloudflare_api::path_segment;
using cloudflare_api::rounded_milliseconds;

namespace {

// One POST of the text; the last statement's result.
awaitable<Result<D1QueryResult, CloudflareD1Error>> d1_query(CloudflareD1Client client, std::string sql) {
  http::Request r;
  r.method = "POST";
  r.url = client.url.href();
  r.headers.append("Authorization", "Bearer " + client.api_token);
  r.headers.append("Content-Type", "application/json");
  r.body = R"({"sql":)";
  json::append_string(r.body, sql);
  r.body += "}";
  if (auto refused = http::header_value_failure(r)) co_return fail(CloudflareD1Error::http(std::move(*refused)));
  r.max_body_bytes = client.max_result_bytes;
  auto sent = co_await client.http.send(std::move(r));
  if (!sent) {
    if (sent.error().body_too_large) co_return fail(CloudflareD1Error::too_large(client.max_result_bytes));
    co_return fail(CloudflareD1Error::http(std::move(sent.error())));
  }
  const http::Response& reply = *sent;
  if (reply.status >= 200 && reply.status <= 299) {
    auto data = json::from_json<D1Data>(reply.body);
    if (!data) co_return fail(CloudflareD1Error::http(http::decode_failure(data.error().message())));
    if (data->result.empty()) co_return fail(CloudflareD1Error::response("No results"));
    co_return std::move(data->result.back());
  }
  // Redirections are not followed: the answer names no error record.
  if (reply.status >= 300 && reply.status <= 399)
    co_return fail(CloudflareD1Error::response("HTTP Status: " + http::status_with_reason(reply.status),
                                               http::status_cause(reply.status)));
  auto failure = json::from_json<D1Failure>(reply.body);
  if (!failure) co_return fail(CloudflareD1Error::http(http::decode_failure(failure.error().message())));
  const std::string status = "HTTP Status: " + http::status_with_reason(reply.status);
  if (failure->errors.empty()) co_return fail(CloudflareD1Error::response(status, http::status_cause(reply.status)));
  const D1Message& last = failure->errors.back();
  co_return fail(CloudflareD1Error::response(status + ", Code: " + std::to_string(last.code) +
                                                 ", Message: " + last.message,
                                             http::status_cause(reply.status)));
}

}  // namespace

Result<CloudflareD1Client, CloudflareD1Error> cloudflare_api_client(connection_config::CloudflareD1Config config) {
  const std::string origin = config.api_origin ? *config.api_origin : cloudflare_api_origin();
  auto account = path_segment("account id", config.account_id);
  auto database = path_segment("database id", config.database_id);
  const std::string text = origin + "/client/v4/accounts/" + (account ? *account : config.account_id) +
                           "/d1/database/" + (database ? *database : config.database_id) + "/raw";
  if (!account) return fail(CloudflareD1Error::url(std::move(account.error()), text));
  if (!database) return fail(CloudflareD1Error::url(std::move(database.error()), text));
  auto parsed = url::Url::parse(text);
  if (!parsed) return fail(CloudflareD1Error::url(std::string(parsed.error().message()), text));
  http::ClientOptions options;
  options.timeout = exchange_limit;
  // The token and the statements are never sent on to another place.
  options.max_redirections = 0;
  return CloudflareD1Client{std::move(*parsed), std::move(config.api_token), http::Client(std::move(options))};
}

awaitable<Result<cell::QueryOutput, CloudflareD1Error>> d1_query_rows(CloudflareD1Client client, std::string sql) {
  auto result = co_await d1_query(std::move(client), std::move(sql));
  if (!result) co_return fail(std::move(result.error()));
  cell::QueryOutput out;
  out.columns.reserve(result->results.columns.size());
  for (auto& name : result->results.columns) out.columns.push_back(cell::QueryColumn{std::move(name), ""});
  out.rows.reserve(result->results.rows.size());
  for (auto& values : result->results.rows) {
    cell::Row row;
    row.reserve(values.size());
    for (auto& v : values) {
      auto cell = http::d1_json_to_value(std::move(v));
      if (!cell) co_return fail(CloudflareD1Error::response(std::move(cell.error()), runtime::FailureCause::Protocol));
      row.push_back(std::move(*cell));
    }
    out.rows.push_back(std::move(row));
  }
  out.rows_affected = result->meta.changes;
  out.duration = rounded_milliseconds(static_cast<double>(result->meta.duration));
  co_return out;
}

awaitable<Result<void, CloudflareD1Error>> d1_execute(CloudflareD1Client client, std::string sql) {
  auto result = co_await d1_query(std::move(client), std::move(sql));
  if (!result) co_return fail(std::move(result.error()));
  co_return Result<void, CloudflareD1Error>();
}

awaitable<Result<void, CloudflareD1Error>> d1_batch(CloudflareD1Client client, std::vector<std::string> sqls) {
  if (sqls.empty()) co_return Result<void, CloudflareD1Error>();
  co_return co_await d1_execute(std::move(client), database::join_terminated_statements(sqls));
}

}  // namespace velmorine::engines::cloudflare_d1
