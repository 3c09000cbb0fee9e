/*
 * Turns SQL text into one POST to D1 and its reply into rows, a plain success or an error.
 * Queries, executes and batches all pass through d1_query, which builds the request, enforces the
 * size limit and sorts replies by status. For queries it first tries to convert the rows straight
 * from the body, which avoids holding them as JSON values too, and falls back to decoding the
 * whole reply. The client has to come from cloudflare_api_client, which checks the ids, forms the
 * URL and turns redirections off.
 */
#include <engines/cloudflare_d1/client.hpp>
#include <cloudflare_api/api.hpp>

#include "records.hpp"

#include <database/statement_join.hpp>
#include <http/held_rows.hpp>
#include <http/json_cells.hpp>
#include <http/reply.hpp>
#include <http/reply_rows.hpp>

namespace velmorine::engines::cloudflare_d1 {

using cloudflare_api::cloudflare_api_origin;
using cloudflare_api::exchange_limit;
using cloudflare_api::path_segment;
using cloudflare_api::rounded_milliseconds;

namespace {

// The last statement's result; its rows already converted when they were
// read from the body one at a time.
struct D1Answer {
  // Supplies the column names, the change count and the duration in either case.
  D1QueryResult last;
  // When set, even to an empty list, these are the rows to use. When not set, the rows are still
  // JSON values inside `last`.
  std::optional<cell::Rows> rows;
};

// Converts cell by cell and gives up on the first that fails, so a row is complete or absent. The
// failure is marked Protocol, as the reply was at fault and not the statement.
Result<cell::Row, CloudflareD1Error> converted_row(std::vector<json::Value> values) {
  cell::Row row;
  row.reserve(values.size());
  for (auto& v : values) {
    auto cell = http::d1_json_to_value(std::move(v));
    if (!cell) return fail(CloudflareD1Error::response(std::move(cell.error()), runtime::FailureCause::Protocol));
    row.push_back(std::move(*cell));
  }
  return row;
}

// The last result's rows converted straight from the body, counted with it
// against the limit. Nothing when the body is anything else, or a row does
// not decode or convert: the whole decode then answers with its own texts.
std::optional<Result<D1Answer, CloudflareD1Error>> rows_from_body(std::string_view body, std::size_t limit) {
  using Answer = Result<D1Answer, CloudflareD1Error>;
  // Points at the `rows` array of the last entry in `result`, the answer to the last statement
  // sent.
  auto at = http::find_array_member(body, {"result", http::last_element, "results", "rows"});
  if (!at) return std::nullopt;
  // Decodes the reply with that array cut out, so columns and metadata are read without building
  // JSON values for the rows.
  auto head = json::from_json<D1Data>(http::without_array(body, *at));
  if (!head || head->result.empty()) return std::nullopt;
  D1Answer answer{std::move(head->result.back()), cell::Rows{}};
  // Starts at the body's size because the body stays in memory while the rows grow beside it. With
  // a limit of 1000, a body of 700 and rows of 200 each, the first row makes 900 and the second
  // 1100, which stops the reading.
  std::size_t held = body.size();
  bool too_large = false;
  const bool read = http::for_each_element(body, *at, [&](std::string_view text) {
    auto values = json::from_json<std::vector<json::Value>>(text);
    if (!values) return false;
    auto row = converted_row(std::move(*values));
    if (!row) return false;
    held += http::held_bytes(*row);
    // The assignment yields true and the negation returns false, which ends the loop. The flag
    // tells this stop from a row that could not be read, so it must be looked at before `read`.
    if (held > limit) return !(too_large = true);
    answer.rows->push_back(std::move(*row));
    return true;
  });
  if (too_large) return Answer(fail(CloudflareD1Error::too_large(limit)));
  if (!read) return std::nullopt;
  return Answer(std::move(answer));
}

// One POST of the text; the last statement's result, its rows converted
// from the body when `want_rows`.
awaitable<Result<D1Answer, CloudflareD1Error>> d1_query(CloudflareD1Client client, std::string sql, bool want_rows) {
  http::Request r;
  r.method = "POST";
  r.url = client.url.href();
  r.headers.append("Authorization", "Bearer " + client.api_token);
  r.headers.append("Content-Type", "application/json");
  r.body = R"({"sql":)";
  // Appends the text as a quoted and escaped JSON string, so quotes or newlines in the SQL cannot
  // break the body: SELECT 1 becomes {"sql":"SELECT 1"}.
  json::append_string(r.body, sql);
  r.body += "}";
  // The token comes from the configuration and may hold characters that a header cannot carry;
  // such a request ends here, before anything is sent.
  if (auto refused = http::header_value_failure(r)) co_return fail(CloudflareD1Error::http(std::move(*refused)));
  r.max_body_bytes = client.max_result_bytes;
  auto sent = co_await client.http.send(std::move(r));
  if (!sent) {
    // A body over the limit gives the same error as rows over it, so callers meet one kind of
    // failure for both.
    if (sent.error().body_too_large) co_return fail(CloudflareD1Error::too_large(client.max_result_bytes));
    co_return fail(CloudflareD1Error::http(std::move(sent.error())));
  }
  http::Response& reply = *sent;
  if (reply.status >= 200 && reply.status <= 299) {
    if (want_rows)
      if (auto read = rows_from_body(reply.body, client.max_result_bytes)) {
        // Swapping with an empty string releases the body's buffer at once, whereas clear() could
        // keep its capacity. The converted rows no longer need it.
        std::string().swap(reply.body);
        co_return std::move(*read);
      }
    // Reached when no rows are wanted or when rows_from_body gave nothing. Decoding the whole body
    // here yields the proper error text for a malformed reply.
    auto data = json::from_json<D1Data>(reply.body);
    if (!data) co_return fail(CloudflareD1Error::http(http::decode_failure(data.error().message())));
    if (data->result.empty()) co_return fail(CloudflareD1Error::response("No results"));
    co_return D1Answer{std::move(data->result.back()), std::nullopt};
  }
  // Redirections are not followed: the answer names no error record.
  if (reply.status >= 300 && reply.status <= 399)
    co_return fail(CloudflareD1Error::response("HTTP Status: " + http::status_with_reason(reply.status),
                                               http::status_cause(reply.status)));
  // Any other status should carry Cloudflare's error record; a body that does not decode as one is
  // reported as a decode failure.
  auto failure = json::from_json<D1Failure>(reply.body);
  if (!failure) co_return fail(CloudflareD1Error::http(http::decode_failure(failure.error().message())));
  const std::string status = "HTTP Status: " + http::status_with_reason(reply.status);
  if (failure->errors.empty()) co_return fail(CloudflareD1Error::response(status, http::status_cause(reply.status)));
  // Only the last error is reported. Status 400 with code 7 and message "x" gives "HTTP Status:
  // 400 Bad Request, Code: 7, Message: x".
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
  // Put together before the ids are checked, because the errors below quote the URL. An id that
  // was refused appears in it as configured.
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

// The rows come either ready from the body or still as JSON values to convert here. In the second
// case a cell that does not convert fails the query with its own text, which rows_from_body had
// dropped when it gave up.
awaitable<Result<cell::QueryOutput, CloudflareD1Error>> d1_query_rows(CloudflareD1Client client, std::string sql) {
  auto answer = co_await d1_query(std::move(client), std::move(sql), true);
  if (!answer) co_return fail(std::move(answer.error()));
  D1QueryResult* result = &answer->last;
  cell::QueryOutput out;
  out.columns.reserve(result->results.columns.size());
  // Only names are taken from the reply, so each column's type is left empty.
  for (auto& name : result->results.columns) out.columns.push_back(cell::QueryColumn{std::move(name), ""});
  if (answer->rows) {
    out.rows = std::move(*answer->rows);
  } else {
    out.rows.reserve(result->results.rows.size());
    for (auto& values : result->results.rows) {
      auto row = converted_row(std::move(values));
      if (!row) co_return fail(std::move(row.error()));
      out.rows.push_back(std::move(*row));
    }
  }
  out.rows_affected = result->meta.changes;
  out.duration = rounded_milliseconds(static_cast<double>(result->meta.duration));
  co_return out;
}

// Asks for no rows, so any that come back are dropped without conversion; only success or failure
// is passed on.
awaitable<Result<void, CloudflareD1Error>> d1_execute(CloudflareD1Client client, std::string sql) {
  auto result = co_await d1_query(std::move(client), std::move(sql), false);
  if (!result) co_return fail(std::move(result.error()));
  co_return Result<void, CloudflareD1Error>();
}

awaitable<Result<void, CloudflareD1Error>> d1_batch(CloudflareD1Client client, std::vector<std::string> sqls) {
  // With no statements there is nothing to send, and the batch succeeds without a request.
  if (sqls.empty()) co_return Result<void, CloudflareD1Error>();
  co_return co_await d1_execute(std::move(client), database::join_terminated_statements(sqls));
}

}  // namespace velmorine::engines::cloudflare_d1
