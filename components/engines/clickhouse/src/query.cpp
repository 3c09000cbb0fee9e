#include <engines/clickhouse/query.hpp>

#include "reply.hpp"

#include <http/held_rows.hpp>
#include <http/reply_rows.hpp>
#include <runtime/ids.hpp>
#include <url/form_urlencoded.hpp>

namespace velmorine::engines::clickhouse {

namespace {

std::string failure_message(std::uint16_t status, const std::string& body) {
  if (auto e = json::from_json<ExceptionResponse>(body)) return std::move(e->exception);
  if (body.empty()) return "HTTP Status: " + http::status_with_reason(status);
  return "HTTP Status: " + http::status_with_reason(status) + ", Message: " + body;
}

// The server's answer to "session_check=1" for a session it no longer has
// (it expired after its idle time, or the server restarted).
bool session_gone(const std::string& message) {
  return message.find("SESSION_NOT_FOUND") != std::string::npos || message.starts_with("Code: 372.");
}

constexpr std::string_view quote_denormals_setting = "output_format_json_quote_denormals";

// A read-only profile's refusal of the setting: "Code: 164. DB::Exception:
// Cannot modify 'output_format_json_quote_denormals' setting in readonly mode."
bool setting_refused(const std::string& message) {
  return (message.starts_with("Code: 164.") || message.find("(READONLY)") != std::string::npos) &&
         message.find(quote_denormals_setting) != std::string::npos;
}

bool visible_or_tab(std::string_view v) {
  for (char ch : v) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != 0x09 && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

struct Sent {
  http::Response reply;
  std::string url;
};

awaitable<Result<Sent, ClickHouseError>> send_statement(ClickHouseClient& client, const std::string& sql) {
  http::Request request;
  request.method = "POST";
  request.url = statement_url(client);
  request.headers = client.default_headers;
  request.body = sql;
  request.max_body_bytes = client.max_result_bytes;
  std::string url = request.url;
  auto reply = co_await client.http.send(std::move(request));
  if (!reply) {
    if (reply.error().body_too_large) co_return fail(ClickHouseError::too_large(client.max_result_bytes));
    co_return fail(ClickHouseError::http(std::move(reply.error())));
  }
  co_return Sent{std::move(*reply), std::move(url)};
}

cell::Row converted_row(const std::vector<cell::QueryColumn>& columns, std::vector<ReplyCell>&& texts) {
  // Cells past the last declared column have no type to go by; they are
  // left out rather than guessed.
  const std::size_t n = std::min(texts.size(), columns.size());
  cell::Row row;
  row.reserve(n);
  for (std::size_t i = 0; i < n; ++i) row.push_back(clickhouse_cell(columns[i].datatype, std::move(texts[i].text)));
  return row;
}

// The reply's rows read straight from the body, one row of "data" at a time,
// so the body's texts are never held a second time as a whole; the body and
// the rows converted from it count together against the result's limit.
// None when the reply is laid out otherwise or a row does not decode: the
// whole decode then reads it, and words any failure with its own text.
std::optional<Result<cell::QueryOutput, ClickHouseError>> rows_from_body(std::string_view body, std::size_t limit,
                                                                        std::uint16_t status) {
  using Answer = Result<cell::QueryOutput, ClickHouseError>;
  auto at = http::find_array_member(body, {"data"});
  if (!at) return std::nullopt;
  auto head = json::from_json<QueryResponse>(http::without_array(body, *at));
  if (!head) return std::nullopt;
  if (head->exception) return Answer(fail(ClickHouseError::response(std::move(*head->exception), status)));
  cell::QueryOutput out;
  out.columns.reserve(head->meta.size());
  for (auto& m : head->meta) out.columns.push_back({std::move(m.name), std::move(m.type)});
  std::size_t held = body.size();
  bool too_large = false;
  const bool read = http::for_each_element(body, *at, [&](std::string_view text) {
    auto texts = json::from_json<std::vector<ReplyCell>>(text);
    if (!texts) return false;
    cell::Row row = converted_row(out.columns, std::move(*texts));
    held += http::held_bytes(row);
    if (held > limit) return !(too_large = true);
    out.rows.push_back(std::move(row));
    return true;
  });
  if (too_large) return Answer(fail(ClickHouseError::too_large(limit)));
  if (!read) return std::nullopt;
  return Answer(std::move(out));
}

}  // namespace

std::string statement_url(const ClickHouseClient& client) {
  url::QueryPairs pairs;
  if (client.session_id.empty()) {
    if (client.database) pairs.emplace_back("database", *client.database);
    return client.base_url.href() + "?" + url::form_urlencoded_serialize(pairs);
  }
  pairs.emplace_back("session_id", client.session_id);
  pairs.emplace_back("session_timeout", std::to_string(client.session_timeout));
  if (!client.database_sent) {
    if (client.database) pairs.emplace_back("database", *client.database);
  } else {
    pairs.emplace_back("session_check", "1");
  }
  if (client.quote_denormals) pairs.emplace_back(std::string(quote_denormals_setting), "1");
  return client.base_url.href() + "?" + url::form_urlencoded_serialize(pairs);
}

awaitable<Result<cell::QueryOutput, ClickHouseError>> clickhouse_query(ClickHouseClient& client, std::string sql) {
  auto sent = co_await send_statement(client, sql);
  if (!sent) co_return fail(std::move(sent.error()));
  if ((sent->reply.status < 200 || sent->reply.status > 299) && client.database_sent &&
      session_gone(failure_message(sent->reply.status, sent->reply.body))) {
    // The statement did not run. A new session under the same id starts in
    // the connection's database again, never silently in the default one.
    client.database_sent = false;
    sent = co_await send_statement(client, sql);
    if (!sent) co_return fail(std::move(sent.error()));
  }
  if ((sent->reply.status < 200 || sent->reply.status > 299) && client.quote_denormals &&
      setting_refused(failure_message(sent->reply.status, sent->reply.body))) {
    // The statement did not run; it runs again without the setting.
    client.quote_denormals = false;
    sent = co_await send_statement(client, sql);
    if (!sent) co_return fail(std::move(sent.error()));
  }
  http::Response& reply = sent->reply;
  if (reply.status < 200 || reply.status > 299)
    co_return fail(ClickHouseError::response(failure_message(reply.status, reply.body), reply.status));
  client.database_sent = true;

  cell::QueryOutput out;
  const std::string* type = reply.header("Content-Type");
  if (!type) co_return fail(ClickHouseError::missing_content_type());
  if (!type->starts_with("application/json")) {
    if (type->starts_with("text/plain")) {
      out.duration = read_elapsed_ms(reply.headers);
      co_return out;
    }
    co_return fail(ClickHouseError::invalid_content_type(visible_or_tab(*type) ? *type : std::string()));
  }
  out.duration = read_elapsed_ms(reply.headers);
  if (auto read = rows_from_body(reply.body, client.max_result_bytes, reply.status)) {
    std::string().swap(reply.body);
    if (!*read) co_return fail(std::move(read->error()));
    (*read)->duration = out.duration;
    co_return std::move(**read);
  }
  auto decoded = json::from_json<QueryResponse>(reply.body);
  if (!decoded) co_return fail(ClickHouseError::http(http::decode_failure(decoded.error().message(), sent->url)));
  std::string().swap(reply.body);
  QueryResponse& r = *decoded;
  if (r.exception) co_return fail(ClickHouseError::response(std::move(*r.exception), reply.status));

  out.columns.reserve(r.meta.size());
  for (auto& m : r.meta) out.columns.push_back({std::move(m.name), std::move(m.type)});
  out.rows.reserve(r.data.size());
  for (auto& texts : r.data) {
    out.rows.push_back(converted_row(out.columns, std::move(texts)));
    std::vector<ReplyCell>().swap(texts);
  }
  co_return out;
}

}  // namespace velmorine::engines::clickhouse
