/*
 * Runs SQL over HTTP by posting statements as a JSON array and turning the reply into rows, query
 * output or a bare success. The operations share one exchange function, which adds the credentials
 * and the size limit, and one reader that separates refusals by status from bodies that do not
 * decode. Reads first try to convert rows straight from the body, one at a time, and fall back to
 * decoding the whole body, which also words the errors. The endpoint addresses are parsed once,
 * when the client is built, and shared by its copies.
 */
#include <engines/rqlite/client.hpp>

#include "records.hpp"

#include <http/held_rows.hpp>
#include <http/json_cells.hpp>
#include <http/reply.hpp>
#include <http/reply_rows.hpp>

#include <cmath>

namespace velmorine::engines::rqlite {

namespace {

// The serializer does the quoting, so a statement may hold quotes or line breaks. One statement
// "SELECT 1" gives ["SELECT 1"], and an empty list gives [].
std::string json_array_of(const std::vector<std::string>& texts) {
  json::Array a;
  a.reserve(texts.size());
  for (const auto& t : texts) a.emplace_back(t);
  return json::to_compact(json::Value(std::move(a)));
}

// One exchange: a POST with a JSON body, or a GET without one.
awaitable<Result<http::Response, RqliteError>> exchange(RqliteClient client, url::Url target,
                                                         std::optional<std::string> body) {
  http::Request r;
  r.url = target.href();
  if (body) {
    r.method = "POST";
    r.headers.append("Content-Type", "application/json");
    r.body = std::move(*body);
  }
  r.basic_auth = client.credentials;
  r.max_body_bytes = client.max_result_bytes;
  auto sent = co_await client.http.send(std::move(r));
  if (!sent) {
    // An oversized body is picked out before the general case, so that it is reported as a result
    // limit and not as a transport failure.
    if (sent.error().body_too_large) co_return fail(RqliteError::too_large(client.max_result_bytes));
    co_return fail(RqliteError::http(std::move(sent.error())));
  }
  co_return std::move(*sent);
}

// A 2xx body as the record; any other status as its "HTTP Status" text.
template <class T>
Result<T, RqliteError> read_reply(const http::Response& reply) {
  // Redirections land here too, since the client follows none.
  if (reply.status < 200 || reply.status > 299) {
    std::string text = http::body_text(reply);
    std::string status = "HTTP Status: " + http::status_with_reason(reply.status);
    if (text.empty()) return fail(RqliteError::response(std::move(status), http::status_cause(reply.status)));
    return fail(RqliteError::response(std::move(status) + ", Message: " + text, http::status_cause(reply.status)));
  }
  // A 2xx body that does not decode counts as an HTTP failure, not as a response text, because the
  // server refused nothing.
  auto decoded = json::from_json<T>(reply.body);
  if (!decoded) return fail(RqliteError::http(http::decode_failure(decoded.error().message())));
  return std::move(*decoded);
}

// The first result that carries an error fails the reply, wherever it
// stands: a statement the server refused is never shown as a success.
Result<RqliteResult, RqliteError> last_result(std::vector<RqliteResult> results) {
  // The whole list is searched before the last result is taken: with a success after an error,
  // looking only at the back would hide the error. An empty list is a failure as well.
  for (auto& r : results)
    if (r.error) return fail(RqliteError::response(std::move(*r.error)));
  if (results.empty()) return fail(RqliteError::response("No results"));
  return std::move(results.back());
}

Result<cell::Row, RqliteError> converted_row(std::vector<json::Value> values) {
  cell::Row row;
  row.reserve(values.size());
  for (auto& v : values) {
    auto cell = http::rqlite_json_to_value(std::move(v));
    // One unreadable cell fails the row. The cause is set to Protocol because the default would
    // blame a refusal by the server.
    if (!cell) return fail(RqliteError::response(std::move(cell.error()), runtime::FailureCause::Protocol));
    row.push_back(std::move(*cell));
  }
  return row;
}

// The last result; its rows already converted when they were read from the
// body one at a time.
struct RqliteAnswer {
  // When `rows` is set, the rows must be taken from there; this record was then decoded with its
  // array cut out and serves for columns, types, counts and time.
  RqliteResult last;
  // Absent means the rows are still unconverted in `last`; present but empty means a result of
  // zero rows.
  std::optional<cell::Rows> rows;
};

// Moves the rows out, so it may be called once per answer. The other fields of the last result
// stay intact, and rqlite_query reads them afterwards. A result without values, such as that of a
// write, gives no rows.
Result<cell::Rows, RqliteError> rows_of(RqliteAnswer& answer) {
  if (answer.rows) return std::move(*answer.rows);
  cell::Rows rows;
  RqliteResult& result = answer.last;
  if (!result.values) return rows;
  rows.reserve(result.values->size());
  for (auto& values : *result.values) {
    auto row = converted_row(std::move(values));
    if (!row) return fail(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
  return rows;
}

// The last result's rows converted straight from a 2xx body, counted with it
// against the limit. Nothing when the body is anything else, a result
// carries an error, or a row does not decode or convert: the whole decode
// then answers with its own texts.
std::optional<Result<RqliteAnswer, RqliteError>> rows_from_body(std::string_view body, std::size_t limit) {
  using Answer = Result<RqliteAnswer, RqliteError>;
  auto at = http::find_array_member(body, {"results", http::last_element, "values"});
  if (!at) return std::nullopt;
  // The body without its row array is small to decode, and it shows whether a result carries an
  // error before any row is converted.
  auto head = json::from_json<RqliteBody>(http::without_array(body, *at));
  if (!head || head->results.empty()) return std::nullopt;
  for (const auto& r : head->results)
    if (r.error) return std::nullopt;
  RqliteAnswer answer{std::move(head->results.back()), cell::Rows{}};
  // The body stays in memory while the rows grow, so it counts from the start. With a limit of
  // 100, a body of 60 and rows of 25 each, the first row brings 85 and the second 110, which stops
  // the reading.
  std::size_t held = body.size();
  bool too_large = false;
  const bool read = http::for_each_element(body, *at, [&](std::string_view text) {
    auto values = json::from_json<std::vector<json::Value>>(text);
    if (!values) return false;
    auto row = converted_row(std::move(*values));
    if (!row) return false;
    held += http::held_bytes(*row);
    // Sets the flag and returns false in one step; false ends the iteration.
    if (held > limit) return !(too_large = true);
    answer.rows->push_back(std::move(*row));
    return true;
  });
  // Must come before the check of `read`, which is false in this case too. Otherwise the caller
  // would fall back to the whole decode, which does not count converted rows against the limit.
  if (too_large) return Answer(fail(RqliteError::too_large(limit)));
  if (!read) return std::nullopt;
  return Answer(std::move(answer));
}

// Seconds become whole milliseconds, cut and not rounded: 0.0025 gives 2. A missing time gives 0.
std::uint32_t duration_of(std::optional<float> seconds) {
  if (!seconds) return 0;
  const float ms = *seconds * 1000.0f;
  // NaN needs its own test because it fails both comparisons and would reach the cast, which is
  // undefined for values outside the target's range.
  if (std::isnan(ms) || ms <= 0.0f) return 0;
  // The bound is 2^32 because a float cannot hold 4294967295 exactly; anything from there up is
  // held at the largest 32-bit value.
  if (ms >= 4294967296.0f) return 4294967295u;
  return static_cast<std::uint32_t>(ms);
}

// The statement's result, its rows converted from the body when `want_rows`.
awaitable<Result<RqliteAnswer, RqliteError>> one_result(RqliteClient client, url::Url target, std::string sql,
                                                        bool want_rows) {
  std::vector<std::string> list{std::move(sql)};
  // The client is copied, as its size limit is still needed after the exchange.
  auto reply = co_await exchange(client, std::move(target), json_array_of(list));
  if (!reply) co_return fail(std::move(reply.error()));
  if (want_rows && reply->status >= 200 && reply->status <= 299)
    if (auto read = rows_from_body(reply->body, client.max_result_bytes)) {
      // The swap gives the buffer back at once, where clear() would keep its capacity; the
      // converted rows are all that is still needed.
      std::string().swap(reply->body);
      co_return std::move(*read);
    }
  // Reached for writes, for statuses outside 2xx and for bodies the direct reading gave up on. It
  // starts again from the untouched body.
  auto body = read_reply<RqliteBody>(*reply);
  if (!body) co_return fail(std::move(body.error()));
  auto last = last_result(std::move(body->results));
  if (!last) co_return fail(std::move(last.error()));
  co_return RqliteAnswer{std::move(*last), std::nullopt};
}

}  // namespace

Result<RqliteClient, RqliteError> rqlite_connect(RqliteSettings s) {
  std::string host = s.host;
  // A bare IPv6 address needs brackets, or its colons would run into the port: "::1" with port
  // 4001 becomes "[::1]:4001". A host that already begins with a bracket is left alone.
  if (!host.empty() && host.front() != '[' && host.find(':') != std::string::npos) host = "[" + host + "]";
  const std::string base = std::string(s.https ? "https" : "http") + "://" + host + ":" + std::to_string(s.port);
  // Parsing the addresses here makes a bad host fail at connect, so later operations need no check
  // of their own.
  auto parse = [&base](const char* path) -> Result<url::Url, RqliteError> {
    auto u = url::Url::parse(base + path);
    if (!u) return fail(RqliteError::url(std::string(u.error().message())));
    return std::move(*u);
  };
  auto query = parse("/db/query?blob_array");
  if (!query) return fail(std::move(query.error()));
  auto execute = parse("/db/execute");
  if (!execute) return fail(std::move(execute.error()));
  auto transaction = parse("/db/execute?transaction");
  if (!transaction) return fail(std::move(transaction.error()));
  auto request = parse("/db/request?blob_array&timings");
  if (!request) return fail(std::move(request.error()));
  auto status = parse("/status");
  if (!status) return fail(std::move(status.error()));

  http::ClientOptions options;
  options.accept_invalid_certs = s.accept_invalid_certs;
  options.timeout = exchange_limit;
  // The statements and the credentials are never sent on to another host
  // (a follower's redirection to its leader included): the 3xx is the answer.
  options.max_redirections = 0;
  // The proxy must hold an SSH configuration, as std::get throws for any other alternative.
  if (s.proxy) options.tunnel = std::get<connection_config::SshProxyConfig>(*s.proxy);

  // The order follows the fields of RqliteEndpoints, not the order of parsing above. The fields
  // share one type, so a swap would compile and send statements to the wrong endpoint.
  RqliteClient client{std::make_shared<const RqliteEndpoints>(RqliteEndpoints{
                          std::move(*query), std::move(*request), std::move(*execute), std::move(*transaction),
                          std::move(*status)}),
                      http::Client(std::move(options)), std::nullopt};
  // One non-empty half is enough, so a user with an empty password is still sent.
  if (s.credentials && (!s.credentials->first.empty() || !s.credentials->second.empty()))
    client.credentials = std::move(s.credentials);
  return client;
}

awaitable<Result<cell::Rows, RqliteError>> rqlite_select(RqliteClient client, std::string sql) {
  // The endpoints are const and shared between copies of the client, so the address is copied
  // before it is handed on.
  url::Url target = client.endpoints->query_url;
  auto result = co_await one_result(client, std::move(target), std::move(sql), true);
  if (!result) co_return fail(std::move(result.error()));
  co_return rows_of(*result);
}

awaitable<Result<cell::QueryOutput, RqliteError>> rqlite_query(RqliteClient client, std::string sql) {
  // The request endpoint accepts reads and writes alike, so this call can return rows or a count
  // of changed rows.
  url::Url target = client.endpoints->request_url;
  auto answer = co_await one_result(client, std::move(target), std::move(sql), true);
  if (!answer) co_return fail(std::move(answer.error()));
  auto rows = rows_of(*answer);
  if (!rows) co_return fail(std::move(rows.error()));
  RqliteResult* result = &answer->last;
  cell::QueryOutput out;
  if (result->columns && result->types) {
    // Names and types are paired only up to the shorter list: three names and two types give two
    // columns. If either list is missing, the output has no columns, though its rows are kept.
    const std::size_t n = std::min(result->columns->size(), result->types->size());
    for (std::size_t i = 0; i < n; ++i)
      out.columns.push_back(cell::QueryColumn{std::move((*result->columns)[i]), std::move((*result->types)[i])});
  }
  out.rows = std::move(*rows);
  out.rows_affected = result->rows_affected;
  out.duration = duration_of(result->time);
  co_return out;
}

awaitable<Result<void, RqliteError>> rqlite_execute(RqliteClient client, std::string sql) {
  url::Url target = client.endpoints->execute_url;
  // Rows are not wanted, so the direct reading is skipped and only the errors in the reply matter.
  auto result = co_await one_result(client, std::move(target), std::move(sql), false);
  if (!result) co_return fail(std::move(result.error()));
  co_return Result<void, RqliteError>();
}

awaitable<Result<void, RqliteError>> rqlite_transaction(RqliteClient client, std::vector<std::string> sqls) {
  url::Url target = client.endpoints->transaction_url;
  auto reply = co_await exchange(client, std::move(target), json_array_of(sqls));
  if (!reply) co_return fail(std::move(reply.error()));
  auto body = read_reply<RqliteBody>(*reply);
  if (!body) co_return fail(std::move(body.error()));
  // An error in any statement fails the call. Unlike last_result, an empty result list is a
  // success here.
  for (auto& r : body->results)
    if (r.error) co_return fail(RqliteError::response(std::move(*r.error)));
  co_return Result<void, RqliteError>();
}

awaitable<Result<std::string, RqliteError>> rqlite_version(RqliteClient client) {
  url::Url target = client.endpoints->status_url;
  // Without a body the exchange is a GET.
  auto reply = co_await exchange(client, std::move(target), std::nullopt);
  if (!reply) co_return fail(std::move(reply.error()));
  auto status = read_reply<RqliteStatus>(*reply);
  if (!status) co_return fail(std::move(status.error()));
  co_return "rqlite: " + status->build.version + ", SQLite: v" + status->store.sqlite3.version;
}

}  // namespace velmorine::engines::rqlite
