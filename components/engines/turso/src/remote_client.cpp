/*
 * Runs SQL on a remote Turso database by POSTing a JSON pipeline of two requests, the statement
 * and a close, and turning the reply into rows or a TursoRemoteError. A query first tries to
 * convert rows straight from the body under the byte limit; when that path gives up, the full
 * decode runs on the same body and supplies the error text. A transaction sends all its statements
 * as one sequence text and keeps no rows. The client is built first, which fixes the pipeline URL
 * and refuses a token over plain http to another host; each exchange then takes its own copy.
 */
#include <engines/turso/remote_client.hpp>

#include <database/statement_join.hpp>
#include <http/held_rows.hpp>
#include <http/reply.hpp>
#include <http/reply_rows.hpp>
#include <runtime/base64.hpp>

#include <cmath>
#include <limits>

namespace velmorine::engines::turso {

namespace {

// Splices first in as it stands, so it must already be one complete JSON object. The close added
// here is the second request, which is why checked insists on exactly two results.
std::string pipeline_body(std::string_view first) {
  std::string out = R"({"requests":[)";
  out += first;
  out += R"(,{"type":"close"}]})";
  return out;
}

Result<PipelineResponse, TursoRemoteError> decoded(const std::string& body) {
  auto r = json::from_json<PipelineResponse>(body);
  if (!r) return fail(TursoRemoteError::http(http::decode_failure(r.error().message())));
  return std::move(*r);
}

// Exactly two results, the first error winning; the first result otherwise.
Result<StreamResponse, TursoRemoteError> checked(PipelineResponse reply) {
  // The count is tested before the errors, so a lone error result is reported as a wrong count. It
  // also guarantees that front() below exists.
  if (reply.results.size() != 2)
    return fail(TursoRemoteError::reason("Expected exactly 2 pipeline results, received " +
                                         std::to_string(reply.results.size())));
  // Goes in reply order, so the statement's error wins over the close's, yet a failed close still
  // fails a statement that succeeded.
  for (auto& r : reply.results)
    if (auto* e = std::get_if<StreamError>(&r)) return fail(TursoRemoteError::remote(e->error.code, e->error.message));
  return std::move(std::get<StreamOk>(reply.results.front()).response);
}

// Rust's wording for i64 from decimal text: optional sign, digits only.
Result<std::int64_t, std::string> parse_integer(std::string_view text) {
  // Empty text has its own wording, while a lone sign falls through to the invalid digit text
  // below.
  if (text.empty()) return fail(std::string("cannot parse integer from empty string"));
  bool negative = false;
  std::string_view digits = text;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return fail(std::string("invalid digit found in string"));
  std::uint64_t magnitude = 0;
  // The negative side reaches one further than the positive, so the limit depends on the sign.
  const std::uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  bool over = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return fail(std::string("invalid digit found in string"));
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so magnitude cannot wrap. For 9223372036854775808 the last digit
    // is 8 and (limit - 8) / 10 is 922337203685477579, less than the 922337203685477580 gathered
    // so far, so it is over; a last digit of 7 still fits. The loop goes on after that, so a later
    // bad character is still reported as an invalid digit.
    if (!over && magnitude > (limit - d) / 10) over = true;
    if (!over) magnitude = magnitude * 10 + d;
  }
  if (over) return fail(std::string(negative ? "number too small to fit in target type" : "number too large to fit in target type"));
  // The smallest value is returned by name because its magnitude does not fit an int64 and could
  // not be negated after the cast.
  if (negative) return magnitude == 9223372036854775808ull ? std::numeric_limits<std::int64_t>::min()
                                                           : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

// Standard alphabet, no padding, canonical trailing bits.
Result<cell::Bytes, std::string> decode_blob(std::string_view text) {
  auto decoded = runtime::base64_decode_checked(text, runtime::Base64Padding::Forbidden);
  if (decoded) return cell::Bytes(decoded->begin(), decoded->end());
  const runtime::Base64Error& e = decoded.error();
  // Names the offending byte by its number and position: "AA-A" gives "Invalid symbol 45, offset
  // 2."
  const std::string at = std::to_string(e.byte) + ", offset " + std::to_string(e.offset) + ".";
  switch (e.kind) {
    case runtime::Base64Error::Kind::Padding: return fail(std::string("Invalid padding"));
    case runtime::Base64Error::Kind::Symbol: return fail("Invalid symbol " + at);
    case runtime::Base64Error::Kind::Length: return fail("Invalid input length: " + std::to_string(e.offset));
    case runtime::Base64Error::Kind::LastSymbol: return fail("Invalid last symbol " + at);
  }
  return fail(std::string("Invalid padding"));
}

// Rounds halves away from zero and clamps to the range of uint32, since casting a double outside
// it is undefined: 2.5 gives 3, -3 and NaN give 0, 5000000000000 gives 4294967295.
std::uint32_t duration_of(double ms) {
  if (std::isnan(ms) || ms <= 0) return 0;
  const double r = std::round(ms);
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

// Moves texts out of values, so the caller must not read them afterwards, even when a later cell
// fails. One bad cell fails the whole row.
Result<cell::Row, TursoRemoteError> converted_row(std::vector<TursoValue>& values) {
  cell::Row row;
  row.reserve(values.size());
  for (auto& v : values) {
    if (std::holds_alternative<NullValue>(v)) {
      row.emplace_back();
    } else if (auto* i = std::get_if<IntegerValue>(&v)) {
      auto n = parse_integer(i->value);
      if (!n) return fail(TursoRemoteError::reason("Invalid integer value '" + i->value + "': " + n.error()));
      row.emplace_back(*n);
    } else if (auto* f = std::get_if<FloatValue>(&v)) {
      row.emplace_back(f->value);
    } else if (auto* t = std::get_if<TextValue>(&v)) {
      row.emplace_back(std::move(t->value));
    } else {
      // The last alternative is taken for granted: a further kind of TursoValue would need its own
      // branch above, or std::get throws here.
      auto bytes = decode_blob(std::get<BlobValue>(v).base64);
      if (!bytes) return fail(TursoRemoteError::reason("Invalid blob value: " + bytes.error()));
      row.emplace_back(std::move(*bytes));
    }
  }
  return row;
}

// The statement's rows converted straight from the body, counted with it
// against the limit. Nothing when the body is anything else, the pipeline
// failed, or a row does not decode or convert: the whole decode then answers
// with its own texts.
std::optional<Result<cell::QueryOutput, TursoRemoteError>> rows_from_body(std::string_view body, std::size_t limit) {
  using Answer = Result<cell::QueryOutput, TursoRemoteError>;
  auto at = http::find_array_member(body, {"results", http::first_element, "response", "result", "rows"});
  if (!at) return std::nullopt;
  // Everything but the rows is decoded first, so a failed pipeline is noticed before any row is
  // converted.
  auto head = json::from_json<PipelineResponse>(http::without_array(body, *at));
  if (!head) return std::nullopt;
  auto first = checked(std::move(*head));
  if (!first) return std::nullopt;
  auto* execute = std::get_if<ExecuteResponse>(&*first);
  if (!execute) return std::nullopt;
  auto out = statement_result_to_output(std::move(execute->result));
  if (!out) return std::nullopt;
  // The body stays alive while the rows are built from it, so its size counts from the start.
  std::size_t held = body.size();
  bool too_large = false;
  const bool read = http::for_each_element(body, *at, [&](std::string_view text) {
    auto values = json::from_json<std::vector<TursoValue>>(text);
    if (!values) return false;
    auto row = converted_row(*values);
    if (!row) return false;
    held += http::held_bytes(*row);
    // Sets the flag and stops the walk in one step; the flag tells this stop from a row that
    // failed to decode, which also returns false. Reaching the limit exactly is still allowed.
    if (held > limit) return !(too_large = true);
    out->rows.push_back(std::move(*row));
    return true;
  });
  // Comes before the test of read: falling back to the full decode here would build the oversized
  // result without the limit on its rows.
  if (too_large) return Answer(fail(TursoRemoteError::too_large(limit)));
  if (!read) return std::nullopt;
  return Answer(std::move(*out));
}

// One POST of the pipeline; a 2xx reply.
awaitable<Result<http::Response, TursoRemoteError>> pipeline_reply(TursoRemoteClient client, std::string body) {
  http::Request r;
  r.method = "POST";
  r.url = client.pipeline_url.href();
  r.headers.append("Authorization", "Bearer " + client.token);
  r.headers.append("Content-Type", "application/json");
  r.body = std::move(body);
  // Refuses a token that cannot stand in a header, such as one with a line break, before anything
  // is sent.
  if (auto refused = http::header_value_failure(r)) co_return fail(TursoRemoteError::http(std::move(*refused)));
  r.max_body_bytes = client.max_result_bytes;
  auto sent = co_await client.http.send(std::move(r));
  if (!sent) {
    // A body cut off by the transport gets the same error as rows that pass the limit, so callers
    // see one kind for both.
    if (sent.error().body_too_large) co_return fail(TursoRemoteError::too_large(client.max_result_bytes));
    co_return fail(TursoRemoteError::http(std::move(sent.error())));
  }
  // With redirections turned off in the client, a 308 also ends here as a status error.
  if (sent->status < 200 || sent->status > 299)
    co_return fail(TursoRemoteError::http_status(sent->status, http::body_text(*sent)));
  co_return std::move(*sent);
}

}  // namespace

Result<url::Url, TursoRemoteError> pipeline_url_of(std::string_view configured) {
  std::string text(database::trim_unicode_space(configured));
  if (text.starts_with("libsql://")) text.replace(0, 9, "https://");
  if (text.starts_with("turso://")) text.replace(0, 8, "https://");
  auto parsed = url::Url::parse(text);
  if (!parsed) return fail(TursoRemoteError::invalid_url(text, std::string(parsed.error().message())));
  if (parsed->scheme() != "http" && parsed->scheme() != "https")
    return fail(TursoRemoteError::reason("Unsupported URL scheme '" + parsed->scheme() + "'"));
  // Trailing slashes go first, so "/a//" gives "/a/v2/pipeline" and a bare "/" gives
  // "/v2/pipeline".
  std::string path = parsed->path();
  while (!path.empty() && path.back() == '/') path.pop_back();
  parsed->set_path(path + "/v2/pipeline");
  return std::move(*parsed);
}

// Loopback hosts: a token sent there in the clear never leaves the machine.
static bool is_loopback(const url::Url& u) {
  // Without a host nothing shows that the target is this machine. The address kind is tested along
  // with "127." so that a domain name starting that way does not pass.
  if (!u.host()) return false;
  const std::string& h = u.host()->serialized;
  return h == "localhost" || h == "[::1]" || (u.host()->kind == url::HostKind::Ipv4 && h.starts_with("127."));
}

Result<TursoRemoteClient, TursoRemoteError> turso_remote_client(std::string_view url, std::string token) {
  auto pipeline = pipeline_url_of(url);
  if (!pipeline) return fail(std::move(pipeline.error()));
  // The token is a bearer credential: over plain http anyone on the path
  // could read and reuse it.
  if (!token.empty() && pipeline->scheme() == "http" && !is_loopback(*pipeline))
    return fail(TursoRemoteError::reason("The token is not sent over plain http to a host other than this machine; use https"));
  http::ClientOptions options;
  options.timeout = remote_exchange_limit;
  // The token and the statements are never sent on to another place.
  options.max_redirections = 0;
  return TursoRemoteClient{std::move(*pipeline), std::move(token), http::Client(std::move(options))};
}

// The SQL goes through the JSON writer, so quotes, backslashes and line breaks in it cannot end
// the string early.
std::string execute_pipeline_body(std::string_view sql) {
  std::string first = R"({"type":"execute","stmt":{"sql":)";
  json::append_string(first, sql);
  first += "}}";
  return pipeline_body(first);
}

// Unlike execute, one sql text here may hold several statements, which is what lets a transaction
// travel in a single request.
std::string sequence_pipeline_body(std::string_view sql) {
  std::string first = R"({"type":"sequence","sql":)";
  json::append_string(first, sql);
  first += "}";
  return pipeline_body(first);
}

// Wraps the statements for one sequence request: "SELECT 1" and "SELECT 2;" become "BEGIN;\nSELECT
// 1;\nSELECT 2;\nCOMMIT;". A statement that already ends in a semicolon gets no second one.
std::string transaction_text(const std::vector<std::string>& sqls) {
  if (sqls.empty()) return "BEGIN;\nCOMMIT;";
  return "BEGIN;\n" + database::join_terminated_statements(sqls) + "\nCOMMIT;";
}

// Hands back the results as decoded, errors among them included; the caller still has to pass them
// through checked.
awaitable<Result<PipelineResponse, TursoRemoteError>> turso_remote_pipeline(TursoRemoteClient client, std::string body) {
  auto sent = co_await pipeline_reply(std::move(client), std::move(body));
  if (!sent) co_return fail(std::move(sent.error()));
  co_return decoded(sent->body);
}

awaitable<Result<cell::QueryOutput, TursoRemoteError>> turso_remote_query(TursoRemoteClient client, std::string sql) {
  // Read before client is moved into the exchange below.
  const std::size_t limit = client.max_result_bytes;
  auto sent = co_await pipeline_reply(std::move(client), execute_pipeline_body(sql));
  if (!sent) co_return fail(std::move(sent.error()));
  if (auto read = rows_from_body(sent->body, limit)) co_return std::move(*read);
  auto reply = decoded(sent->body);
  // Frees the body before the rows are converted, so the two are not held together.
  std::string().swap(sent->body);
  if (!reply) co_return fail(std::move(reply.error()));
  auto first = checked(std::move(*reply));
  if (!first) co_return fail(std::move(first.error()));
  auto* execute = std::get_if<ExecuteResponse>(&*first);
  if (!execute)
    co_return fail(TursoRemoteError::reason(std::string("Expected an execute response, received a ") +
                                            (std::holds_alternative<SequenceResponse>(*first) ? "sequence" : "close") +
                                            " response"));
  co_return statement_result_to_output(std::move(execute->result));
}

awaitable<Result<void, TursoRemoteError>> turso_remote_transaction(TursoRemoteClient client, std::vector<std::string> sqls) {
  auto reply = co_await turso_remote_pipeline(client, sequence_pipeline_body(transaction_text(sqls)));
  if (!reply) co_return fail(std::move(reply.error()));
  auto first = checked(std::move(*reply));
  if (!first) co_return fail(std::move(first.error()));
  co_return Result<void, TursoRemoteError>();
}

// Consumes result. Used with its rows for a full decode, and by rows_from_body for the columns and
// counts alone.
Result<cell::QueryOutput, TursoRemoteError> statement_result_to_output(StatementResult result) {
  cell::QueryOutput out;
  out.columns.reserve(result.cols.size());
  // A declared type that is null or absent becomes an empty string.
  for (auto& c : result.cols) out.columns.push_back(cell::QueryColumn{std::move(c.name), c.decltype_.value_or("")});
  out.rows.reserve(result.rows.size());
  for (auto& values : result.rows) {
    auto row = converted_row(values);
    if (!row) return fail(std::move(row.error()));
    out.rows.push_back(std::move(*row));
    // Gives back each source row once converted, so source and output are not both held in full.
    std::vector<TursoValue>().swap(values);
  }
  out.rows_affected = result.affected_row_count;
  out.duration = duration_of(result.query_duration_ms);
  return out;
}

}  // namespace velmorine::engines::turso
