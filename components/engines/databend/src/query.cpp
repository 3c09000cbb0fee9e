#include <engines/databend/query.hpp>

#include <json/write.hpp>
#include <runtime/ids.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace velmorine::engines::databend {

namespace {

std::string lower_case(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::vector<cell::QueryColumn> lowercase_types(std::vector<ResponseSchema> schema) {
  std::vector<cell::QueryColumn> columns;
  columns.reserve(schema.size());
  for (auto& s : schema) columns.push_back({std::move(s.name), lower_case(s.type)});
  return columns;
}

// 0 for anything not positive, the largest value for anything at or above it.
std::uint32_t ms(double x) {
  if (!(x > 0)) return 0;
  if (x >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(x);
}

awaitable<Result<QueryResponse, DatabendClientError>> exchange(const DatabendClient& client, http::Request request) {
  request.basic_auth.emplace(client.user, client.password);
  std::string url = request.url;
  auto reply = co_await client.http.send(std::move(request));
  if (!reply) co_return fail(DatabendClientError::http(std::move(reply.error())));
  if (reply->status < 200 || reply->status > 299)
    co_return fail(DatabendClientError::http_status(reply->status, runtime::utf8_lossy(reply->body)));
  auto read = parse_query_response(reply->body);
  if (!read) co_return fail(DatabendClientError::http(http::decode_failure(std::move(read.error()), std::move(url))));
  co_return std::move(*read);
}

awaitable<Result<QueryResponse, DatabendClientError>> post_query(const DatabendClient& client, const std::string& sql) {
  http::Request request;
  request.method = "POST";
  request.url = client.query_url.href();
  request.headers.append("Content-Type", "application/json");
  request.body = query_request_body(client, sql);
  co_return co_await exchange(client, std::move(request));
}

// Only the path comes from the server: scheme, host and port stay the
// connection's, so a reply cannot send the credentials anywhere else.
awaitable<Result<QueryResponse, DatabendClientError>> fetch_page(const DatabendClient& client, std::string path) {
  url::Url target = client.base_url;
  target.set_path(path);
  http::Request request;
  request.method = "GET";
  request.url = target.href();
  co_return co_await exchange(client, std::move(request));
}

}  // namespace

std::string query_request_body(const DatabendClient& client, const std::string& sql) {
  std::string out = "{\"sql\":";
  json::append_string(out, sql);
  if (client.session) {
    out += ",\"session\":";
    json::write_compact(out, *client.session);
  }
  out += ",\"string_fields\":true,\"pagination\":{\"wait_time_secs\":10}}";
  return out;
}

awaitable<Result<cell::QueryOutput, DatabendClientError>> databend_query(DatabendClient& client, std::string sql) {
  auto first = co_await post_query(client, sql);
  if (!first) co_return fail(std::move(first.error()));
  QueryResponse r = std::move(*first);
  if (r.session) client.session = std::move(r.session);
  if (r.error) co_return fail(DatabendClientError::server_error(std::move(*r.error)));

  std::optional<std::vector<cell::QueryColumn>> columns;
  if (r.schema) columns = lowercase_types(std::move(*r.schema));
  cell::QueryOutput out;
  out.duration = ms(r.stats.running_time_ms);
  if (r.affect) out.rows_affected = r.affect->count;
  if (columns && !r.data.empty())
    if (auto page = convert_page(*columns, std::move(r.data), out.rows); !page) co_return fail(std::move(page.error()));

  while (r.next_uri) {
    if (r.final_uri && *r.final_uri == *r.next_uri) {
      auto last = co_await fetch_page(client, std::move(*r.final_uri));
      if (!last) co_return fail(std::move(last.error()));
      if (last->session) client.session = std::move(last->session);
      out.duration = ms(last->stats.running_time_ms);
      break;
    }
    auto next = co_await fetch_page(client, std::move(*r.next_uri));
    if (!next) co_return fail(std::move(next.error()));
    r = std::move(*next);
    if (r.session) client.session = std::move(r.session);
    if (r.error) co_return fail(DatabendClientError::server_error(std::move(*r.error)));
    if (!columns && r.schema) columns = lowercase_types(std::move(*r.schema));
    if (!out.rows_affected && r.affect) out.rows_affected = r.affect->count;
    if (columns && !r.data.empty())
      if (auto page = convert_page(*columns, std::move(r.data), out.rows); !page) co_return fail(std::move(page.error()));
    if (r.state >= QueryState::Succeeded) out.duration = ms(r.stats.running_time_ms);
  }
  if (columns) out.columns = std::move(*columns);
  co_return out;
}

}  // namespace velmorine::engines::databend
