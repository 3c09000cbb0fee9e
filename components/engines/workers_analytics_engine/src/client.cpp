/*
 * Builds the client for an account's SQL endpoint and runs a query as one POST, turning the JSON
 * reply into columns and rows of cells. The usual reply is read in two steps: the body without its
 * data array gives the columns, then the array's elements are parsed one by one from the body's
 * text, so the rows are not all held as JSON values at once. A reply that does not suit this is
 * decoded whole. Both paths make their rows through row_of and cell_of, so cell order and types
 * agree between them.
 */
#include <engines/workers_analytics_engine/client.hpp>

#include <cloudflare_api/api.hpp>
#include <http/held_rows.hpp>
#include <http/reply.hpp>
#include <http/reply_rows.hpp>
#include <json/json.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace velmorine::engines::workers_analytics_engine {

namespace {

struct MetaColumn {
  std::string name;
  std::string type;
};
struct AnalyticsResponse {
  // The order here decides the order of the output's columns and of the cells in each row.
  std::vector<MetaColumn> meta;
  std::vector<json::Value> data;  // objects, checked after reading
};

}  // namespace
}  // namespace velmorine::engines::workers_analytics_engine

namespace velmorine::json {
// A specialization of a json template cannot be declared inside the engine's namespace and must
// come before its first use, so that namespace is closed above and opened again below.
template <>
struct Schema<engines::workers_analytics_engine::MetaColumn> : Record<engines::workers_analytics_engine::MetaColumn> {
  using R = engines::workers_analytics_engine::MetaColumn;
  static constexpr std::string_view name = "MetaColumn";
  static constexpr auto fields = std::tuple{field("name", &R::name), field("type", &R::type)};
};
template <>
struct Schema<engines::workers_analytics_engine::AnalyticsResponse>
    : Record<engines::workers_analytics_engine::AnalyticsResponse> {
  using R = engines::workers_analytics_engine::AnalyticsResponse;
  static constexpr std::string_view name = "Response";
  static constexpr auto fields = std::tuple{field("meta", &R::meta), field("data", &R::data)};
};
}  // namespace velmorine::json

namespace velmorine::engines::workers_analytics_engine {

namespace {

using Error = WorkersAnalyticsEngineError;

Result<cell::CellValue, Error> cell_of(json::Value v) {
  switch (v.kind()) {
    case json::Kind::Null: return cell::CellValue();
    case json::Kind::Bool: return cell::CellValue(v.as_bool());
    case json::Kind::Unsigned:
      // Values up to 9223372036854775807 become signed cells; from 9223372036854775808 on they
      // stay unsigned, since a signed cell would turn them negative.
      if (v.as_unsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return cell::CellValue(static_cast<std::int64_t>(v.as_unsigned()));
      return cell::CellValue(v.as_unsigned());
    case json::Kind::Negative: return cell::CellValue(v.as_negative());
    case json::Kind::Float: return cell::CellValue(v.as_float());
    case json::Kind::String: return cell::CellValue(std::move(v.as_string()));
    case json::Kind::Array: return fail(Error::response("Unsupported 'array' value."));
    case json::Kind::Object: return fail(Error::response("Unsupported 'object' value."));
  }
  // The cases above all return; this gives the function a result for a kind outside them.
  return cell::CellValue();
}

// The member of that name, taken out of the object with any repeat of it.
std::optional<json::Value> take_member(json::Object& object, const std::string& name) {
  // Each later hit overwrites the earlier one, so of a repeated name the last value wins and no
  // copy is left behind. An absent name gives an empty optional, which is not the same as a member
  // holding null.
  std::optional<json::Value> found;
  for (auto it = object.begin(); it != object.end();) {
    if (it->key == name) {
      found = std::move(it->value);
      it = object.erase(it);
    } else {
      ++it;
    }
  }
  return found;
}

// One row object's cells in the columns' order.
Result<cell::Row, Error> row_of(json::Value& object, const std::vector<MetaColumn>& meta) {
  cell::Row row;
  row.reserve(meta.size());
  for (const auto& c : meta) {
    // The member is moved out of the object, so a column named twice in meta finds nothing the
    // second time and the row fails as missing it. Members that no column names are left alone and
    // do not fail the row.
    auto member = take_member(object.as_object(), c.name);
    if (!member) return fail(Error::response("Missing column: " + c.name));
    auto cell = cell_of(std::move(*member));
    if (!cell) return fail(std::move(cell.error()));
    row.push_back(std::move(*cell));
  }
  return row;
}

}  // namespace

Result<WorkersAnalyticsEngineClient, Error> cloudflare_client_new(std::string account_id, std::string api_token) {
  auto account = cloudflare_api::path_segment("account id", account_id);
  // Put together before the account check because the error for a refused id also carries the URL
  // text; the id then appears in it as given.
  const std::string text = cloudflare_api::cloudflare_api_origin() + "/client/v4/accounts/" +
                           (account ? *account : account_id) + "/analytics_engine/sql";
  if (!account) return fail(Error::url(std::move(account.error()), text));
  auto parsed = url::Url::parse(text);
  if (!parsed) return fail(Error::url(std::string(parsed.error().message()), text));
  http::ClientOptions options;
  options.timeout = cloudflare_api::exchange_limit;
  // The token and the query are never sent on to another place.
  options.max_redirections = 0;
  return WorkersAnalyticsEngineClient{std::move(*parsed), std::move(api_token), http::Client(std::move(options))};
}

awaitable<Result<cell::QueryOutput, Error>> workers_analytics_engine_query(WorkersAnalyticsEngineClient client,
                                                                           std::string sql) {
  // A steady clock does not jump when the system time is set, so the difference below stays
  // meaningful.
  const auto start = std::chrono::steady_clock::now();
  http::Request r;
  r.method = "POST";
  r.url = client.url.href();
  r.headers.append("Authorization", "Bearer " + client.api_token);
  r.body = std::move(sql);
  // Returns before send, so a request whose header value is turned down does not go out.
  if (auto refused = http::header_value_failure(r)) co_return fail(Error::http(std::move(*refused)));
  // The limit is used twice: here for the body as it arrives, and further down for the body plus
  // the rows made from it.
  r.max_body_bytes = client.max_result_bytes;
  auto sent = co_await client.http.send(std::move(r));
  if (!sent) {
    if (sent.error().body_too_large) co_return fail(Error::too_large(client.max_result_bytes));
    co_return fail(Error::http(std::move(sent.error())));
  }
  if (sent->status < 200 || sent->status > 299)
    co_return fail(Error::response("HTTP Status: " + http::status_with_reason(sent->status) + ", " +
                                   http::body_text(*sent)));
  cell::QueryOutput out;
  auto take_duration = [&] {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // A negative count would wrap to a huge number in the unsigned cast, so it is raised to 0
    // first.
    out.duration = static_cast<std::uint32_t>(std::max<std::int64_t>(elapsed.count(), 0));
  };
  // An element parsed alone gives a message about that fragment only. Decoding the whole body
  // again gives the message the other path would report; the fragment's reason is used only if
  // that decode succeeds.
  auto whole_failure = [&](std::string reason) {
    auto decoded = json::from_json<AnalyticsResponse>(sent->body);
    return Error::http(http::decode_failure(decoded ? std::move(reason) : decoded.error().message()));
  };

  // The rows stay in the body and are read one at a time, what they hold
  // counting with the body against the limit; a reply laid out otherwise
  // (or with a row that is not an object) is decoded whole, as before.
  auto data_at = http::find_array_member(sent->body, {"data"});
  std::optional<AnalyticsResponse> head;
  if (data_at) {
    // With the array cut out, meta is read before any row is, wherever it stands in the body
    // relative to data.
    if (auto h = json::from_json<AnalyticsResponse>(http::without_array(sent->body, *data_at))) head = std::move(*h);
    // A look at each element's first character before any row is built: [{"a":1},2] stops at the 2
    // and goes to the whole decode, which can describe the wrong value. Checking first also means
    // out is still empty when that path starts.
    const bool objects = head && http::for_each_element(sent->body, *data_at, [](std::string_view text) {
                           return text.front() == '{';
                         });
    if (!objects) data_at.reset();
  }
  if (data_at) {
    // Taken before the loop, so converting the rows does not count towards the duration.
    take_duration();
    for (const auto& c : head->meta) out.columns.push_back(cell::QueryColumn{c.name, c.type});
    std::optional<Error> failure;
    // The body stays in memory while the rows grow, so it counts from the start. With a limit of
    // 100, a body of 60 and rows of 15 each, two rows reach 90 and the third, at 105, ends the
    // query.
    std::size_t held = sent->body.size();
    http::for_each_element(sent->body, *data_at, [&](std::string_view text) {
      auto object = json::from_json<json::Value>(text);
      if (!object) {
        // The lambda cannot end the enclosing coroutine, so it leaves the error in failure and
        // returns false to stop the walk; the check after the loop reports it.
        failure = whole_failure(object.error().message());
        return false;
      }
      auto row = row_of(*object, head->meta);
      if (!row) {
        failure = std::move(row.error());
        return false;
      }
      held += http::held_bytes(*row);
      // Reaching the limit exactly is allowed; only going past it fails.
      if (held > client.max_result_bytes) {
        failure = Error::too_large(client.max_result_bytes);
        return false;
      }
      out.rows.push_back(std::move(*row));
      return true;
    });
    // Rows gathered before the failure are dropped with out: a query gives the complete result or
    // an error.
    if (failure) co_return fail(std::move(*failure));
    co_return out;
  }

  auto decoded = json::from_json<AnalyticsResponse>(sent->body);
  if (!decoded) co_return fail(Error::http(http::decode_failure(decoded.error().message())));
  // All rows are checked before one is converted, so for a column a, the data [{"b":1},2] is
  // reported as a wrong type and not as a missing column.
  for (const auto& row : decoded->data)
    if (!row.is_object())
      co_return fail(Error::http(http::decode_failure("invalid type: " + json::describe(row) + ", expected a map")));
  take_duration();
  out.columns.reserve(decoded->meta.size());
  for (const auto& c : decoded->meta) out.columns.push_back(cell::QueryColumn{c.name, c.type});
  out.rows.reserve(decoded->data.size());
  // Taken by non-const reference because row_of moves the members out of each object.
  for (auto& object : decoded->data) {
    auto row = row_of(object, decoded->meta);
    if (!row) co_return fail(std::move(row.error()));
    out.rows.push_back(std::move(*row));
  }
  co_return out;
}

}  // namespace velmorine::engines::workers_analytics_engine
