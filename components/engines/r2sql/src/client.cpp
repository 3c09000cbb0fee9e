/*
 * Posts SQL to a bucket's query URL and turns the JSON reply into typed cells. r2sql_client_new
 * validates the address and fixes the HTTP options; r2sql_query then makes one POST per call and
 * sorts the outcome into transport failure, oversized body, refused status or rows. A 2xx body
 * takes one of two paths: rows are read one by one out of the body under a running size count, or
 * the whole reply is decoded when its layout does not allow that. Both paths build rows through
 * row_of and cell_of, so values are typed alike.
 */
#include <engines/r2sql/client.hpp>

#include <cloudflare_api/api.hpp>
#include <http/held_rows.hpp>
#include <http/reply_rows.hpp>
#include <http/reply.hpp>
#include <json/json.hpp>
#include <runtime/base64.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace velmorine::engines::r2sql {

namespace {

// A column's type sits at schema[].descriptor.type.name in the reply, and these small structs
// mirror that nesting. The name is reported as the column type and also steers cell_of.
struct DataType {
  std::string name;
};
struct Descriptor {
  DataType type;
};
struct SchemaField {
  std::string name;
  Descriptor descriptor;
};
struct ApiResult {
  std::vector<SchemaField> schema;
  std::vector<json::Value> rows;  // objects, checked after reading
};
struct ApiResponse {
  ApiResult result;
};
struct ErrorInfo {
  std::int32_t code = 0;
  std::string message;
};
struct ErrorResponse {
  std::vector<ErrorInfo> errors;
};

}  // namespace
}  // namespace velmorine::engines::r2sql

namespace velmorine::json {
// Schema specialisations have to be declared in velmorine::json and before the first from_json
// that needs them, hence the break in the r2sql namespace. The alias R lets each field list name
// its members briefly, and __VA_ARGS__ takes in the commas between fields. The quoted key is the
// JSON name, so a member can be renamed without changing what is read.
#define VELMORINE_R2_RECORD(T, ...)                                  \
  template <>                                                        \
  struct Schema<engines::r2sql::T> : Record<engines::r2sql::T> {     \
    using R = engines::r2sql::T;                                     \
    static constexpr std::string_view name = #T;                     \
    static constexpr auto fields = std::tuple{__VA_ARGS__};          \
  };
VELMORINE_R2_RECORD(DataType, field("name", &R::name))
VELMORINE_R2_RECORD(Descriptor, field("type", &R::type))
VELMORINE_R2_RECORD(SchemaField, field("name", &R::name), field("descriptor", &R::descriptor))
VELMORINE_R2_RECORD(ApiResult, field("schema", &R::schema), field("rows", &R::rows))
VELMORINE_R2_RECORD(ApiResponse, field("result", &R::result))
VELMORINE_R2_RECORD(ErrorInfo, field("code", &R::code), field("message", &R::message))
VELMORINE_R2_RECORD(ErrorResponse, field("errors", &R::errors))
#undef VELMORINE_R2_RECORD
}  // namespace velmorine::json

namespace velmorine::engines::r2sql {

namespace {

cell::CellValue cell_of(json::Value v, const std::string& type) {
  switch (v.kind()) {
    case json::Kind::Null: return cell::CellValue();
    case json::Kind::Bool: return cell::CellValue(v.as_bool());
    case json::Kind::Unsigned:
      // Values that fit are stored as signed, so positive and negative integers in a column share
      // a type. 9223372036854775807 becomes an int64, while 9223372036854775808 stays unsigned.
      if (v.as_unsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return cell::CellValue(static_cast<std::int64_t>(v.as_unsigned()));
      return cell::CellValue(v.as_unsigned());
    case json::Kind::Negative: return cell::CellValue(v.as_negative());
    case json::Kind::Float: return cell::CellValue(v.as_float());
    case json::Kind::String:
      // JSON has no byte type, so the schema's type name decides. Text that is not properly padded
      // base64 falls through and is kept as a string instead of failing the query.
      if (type == "bytes") {
        if (auto bytes = runtime::base64_decode(v.as_string(), runtime::Base64Padding::Required))
          return cell::CellValue(cell::Bytes(bytes->begin(), bytes->end()));
      }
      return cell::CellValue(std::move(v.as_string()));
    case json::Kind::Array:
    case json::Kind::Object: return cell::CellValue(json::pretty_cell_text(std::move(v)));
  }
  return cell::CellValue();
}

// Lists the errors of a structured body, one to a line: status 400 with code 1 and message "bad"
// gives the status line, then "Code: 1, Message: `bad`". A body of another shape is appended as it
// came.
std::string failure_message(std::uint16_t status, const std::string& body) {
  const std::string status_text = http::status_with_reason(status);
  auto errors = json::from_json<ErrorResponse>(body);
  if (!errors) return status_text + ": " + body;
  std::string out = status_text + ":\n";
  for (const auto& e : errors->errors)
    out += "Code: " + std::to_string(e.code) + ", Message: `" + e.message + "`\n";
  return out;
}

}  // namespace

std::string R2SqlError::message() const {
  switch (kind) {
    case Kind::Http: return "HTTP: " + http::describe_http_error(failure);
    // For this kind text holds the URL and reason holds what was wrong with it.
    case Kind::Url: return "URL error: " + reason + "\n'" + text + "'";
    case Kind::Reason: return text;
    case Kind::ResultTooLarge: return "Result too large: " + text;
  }
  return {};
}

runtime::FailureCause R2SqlError::cause() const {
  switch (kind) {
    case Kind::Http: return failure.cause();
    case Kind::Reason: return reason_cause;
    case Kind::Url:
    case Kind::ResultTooLarge: return runtime::FailureCause::Unclassified;
  }
  return runtime::FailureCause::Unclassified;
}

Result<R2SqlClient, R2SqlError> r2sql_client_new(std::string account_id, std::string bucket_name, std::string api_token) {
  auto account = cloudflare_api::path_segment("account id", account_id);
  auto bucket = cloudflare_api::path_segment("bucket name", bucket_name);
  // Built before the checks below so that either error can show the full URL. A segment that was
  // rejected appears in it as the caller gave it. If both are bad, the account is the one
  // reported.
  const std::string text = cloudflare_api::r2_sql_api_origin() + "/api/v1/accounts/" + (account ? *account : account_id) +
                           "/r2-sql/query/" + (bucket ? *bucket : bucket_name);
  if (!account) return fail(R2SqlError::url(text, std::move(account.error())));
  if (!bucket) return fail(R2SqlError::url(text, std::move(bucket.error())));
  auto parsed = url::Url::parse(text);
  if (!parsed) return fail(R2SqlError::url(text, std::string(parsed.error().message())));
  http::ClientOptions options;
  options.timeout = r2sql_exchange_limit;
  // The token and the query are never sent on to another place.
  options.max_redirections = 0;
  return R2SqlClient{std::move(*parsed), std::move(api_token), http::Client(std::move(options))};
}

namespace {

// One row object's cells in the schema's order.
Result<cell::Row, R2SqlError> row_of(json::Value& object, const std::vector<SchemaField>& schema) {
  auto& members = object.as_object();
  cell::Row row;
  row.reserve(schema.size());
  for (const auto& f : schema) {
    auto it = std::find_if(members.begin(), members.end(), [&f](const json::Member& m) { return m.key == f.name; });
    if (it == members.end()) return fail(R2SqlError::because("Missing column: " + f.name, runtime::FailureCause::Protocol));
    // The value is moved out and its member erased, so each member serves one column. A schema
    // naming "a" twice against {"a":1} fails on the second with "Missing column: a". A member
    // holding null is present and gives a null cell; members the schema does not name are ignored.
    json::Value v = std::move(it->value);
    members.erase(it);
    row.push_back(cell_of(std::move(v), f.descriptor.type.name));
  }
  return row;
}

}  // namespace

// Client and SQL are taken by value, so they live in the coroutine frame while the request is
// awaited, whatever the caller does with its own copies.
awaitable<Result<cell::QueryOutput, R2SqlError>> r2sql_query(R2SqlClient client, std::string sql) {
  const auto start = std::chrono::steady_clock::now();
  http::Request r;
  r.method = "POST";
  r.url = client.url.href();
  r.headers.append("Authorization", "Bearer " + client.api_token);
  r.headers.append("Content-Type", "application/json");
  r.body = R"({"query":)";
  // Writes the SQL as a quoted, escaped JSON string, so quotes and line breaks in a query cannot
  // end the value early.
  json::append_string(r.body, sql);
  r.body += "}";
  // A token that cannot stand in a header, such as one with a line break, ends the query here,
  // before anything is sent.
  if (auto refused = http::header_value_failure(r)) co_return fail(R2SqlError::http(std::move(*refused)));
  r.max_body_bytes = client.max_result_bytes;
  auto sent = co_await client.http.send(std::move(r));
  if (!sent) {
    // The HTTP layer reports an oversized body as a failure of its own; it is mapped to the same
    // error that the row count below uses.
    if (sent.error().body_too_large) co_return fail(R2SqlError::too_large(client.max_result_bytes));
    co_return fail(R2SqlError::http(std::move(sent.error())));
  }
  if (sent->status < 200 || sent->status > 299)
    co_return fail(R2SqlError::because(failure_message(sent->status, http::body_text(*sent)),
                                       http::status_cause(sent->status)));
  cell::QueryOutput out;
  // Called once the reply is decoded, or its head is on the row-by-row path, so building cells is
  // not timed. The steady clock is immune to changes of the system time, and the mask keeps the
  // low 32 bits of the milliseconds.
  auto take_duration = [&] {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    out.duration = static_cast<std::uint32_t>(std::max<std::int64_t>(elapsed.count(), 0) & 0xFFFFFFFF);
  };

  // The rows stay in the body and are read one at a time, what they hold
  // counting with the body against the limit; a reply laid out otherwise
  // (or with a row that is not an object) is decoded whole, as before.
  auto rows_at = http::find_array_member(sent->body, {"result", "rows"});
  std::optional<ApiResponse> head;
  if (rows_at) {
    // Decodes everything but the row array, so the schema is known before any row is read.
    if (auto h = json::from_json<ApiResponse>(http::without_array(sent->body, *rows_at))) head = std::move(*h);
    // A first pass that looks only at each element's opening character. One element that is not an
    // object clears rows_at and sends the reply to the whole decode, which words the error.
    const bool objects = head && http::for_each_element(sent->body, *rows_at, [](std::string_view text) {
                           return text.front() == '{';
                         });
    if (!objects) rows_at.reset();
  }
  if (rows_at) {
    take_duration();
    const auto& schema = head->result.schema;
    for (const auto& f : schema) out.columns.push_back(cell::QueryColumn{f.name, f.descriptor.type.name});
    std::optional<R2SqlError> failure;
    // The body stays in memory while rows are built, so it counts from the start. With a limit of
    // 100, a body of 60 and rows holding 25 each, the first row makes 85 and the second, at 110,
    // ends the query.
    std::size_t held = sent->body.size();
    http::for_each_element(sent->body, *rows_at, [&](std::string_view text) {
      auto object = json::from_json<json::Value>(text);
      if (!object) {
        // An error from a lone element would give its position within that element. Decoding the
        // whole body again yields the message relative to the full reply, and the element's own
        // message is used only if that decode succeeds.
        auto whole = json::from_json<ApiResponse>(sent->body);
        failure = R2SqlError::http(http::decode_failure(whole ? object.error().message() : whole.error().message()));
        return false;
      }
      // Done on both paths before row_of, so its search sees members in the same order either way.
      json::sort_members(object->as_object());
      auto row = row_of(*object, schema);
      if (!row) {
        failure = std::move(row.error());
        return false;
      }
      held += http::held_bytes(*row);
      if (held > client.max_result_bytes) {
        failure = R2SqlError::too_large(client.max_result_bytes);
        return false;
      }
      out.rows.push_back(std::move(*row));
      return true;
    });
    // The callback can only stop the scan by returning false, so the error travels out through
    // failure. Rows gathered so far are dropped.
    if (failure) co_return fail(std::move(*failure));
    co_return out;
  }

  auto decoded = json::from_json<ApiResponse>(sent->body);
  if (!decoded) co_return fail(R2SqlError::http(http::decode_failure(decoded.error().message())));
  // All rows are checked before any cell is built, so a bad row anywhere is reported ahead of a
  // missing column.
  for (auto& row : decoded->result.rows) {
    if (!row.is_object())
      co_return fail(R2SqlError::http(http::decode_failure("invalid type: " + json::describe(row) + ", expected a map")));
    json::sort_members(row.as_object());
  }
  take_duration();
  const auto& schema = decoded->result.schema;
  out.columns.reserve(schema.size());
  for (const auto& f : schema) out.columns.push_back(cell::QueryColumn{f.name, f.descriptor.type.name});
  out.rows.reserve(decoded->result.rows.size());
  // Not const, because row_of empties each object as it moves the values into cells.
  for (auto& object : decoded->result.rows) {
    auto row = row_of(object, schema);
    if (!row) co_return fail(std::move(row.error()));
    out.rows.push_back(std::move(*row));
  }
  co_return out;
}

}  // namespace velmorine::engines::r2sql
