#include <engines/databend/query.hpp>

#include <http/held_rows.hpp>
#include <http/reply_rows.hpp>
#include <json/write.hpp>
#include <runtime/asio.hpp>
#include <runtime/ids.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>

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

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What one statement has spent of its bounds so far.
struct Budget {
  DatabendLimits limits;
  Clock::time_point deadline;
  std::size_t used = 0;  // reply bytes of every page so far
  std::size_t held = 0;  // what the rows converted so far hold
  // The last page's body while its rows (one "data" array, left out of the
  // decoded reply) wait to be read from it one at a time.
  std::string body;
  std::optional<http::ArrayMember> data_at;
  std::string url;  // that page's

  std::size_t left() const { return limits.max_result_bytes > used ? limits.max_result_bytes - used : 0; }
  DatabendClientError timed_out() const {
    return DatabendClientError::of(DatabendClientError::Kind::StatementTimeout,
                                   "still running after " + std::to_string(limits.statement_time.count()) + " ms");
  }
};

// A pause that a cancellation of the awaiting task cuts short; false then.
awaitable<bool> pause_for(milliseconds span) {
  asio::steady_timer timer(co_await asio::this_coro::executor, span);
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec;
}

DatabendClientError cancelled_pause(std::string url) {
  http::HttpFailure f;
  f.classification = http::HttpFailureClass::Request;
  f.text = "the request was cancelled";
  f.causes = {http::HttpCause{f.text}};
  f.url = std::move(url);
  f.cancelled = true;
  return DatabendClientError::http(std::move(f));
}

awaitable<Result<QueryResponse, DatabendClientError>> exchange(const DatabendClient& client, http::Request request,
                                                               Budget& budget) {
  // Zero would be no bound at all: a statement that used all of it asks for nothing more.
  if (budget.left() == 0) co_return fail(DatabendClientError::too_large(budget.limits.max_result_bytes));
  std::string().swap(budget.body);  // a page whose rows were not taken
  budget.data_at.reset();
  request.basic_auth.emplace(client.user, client.password);
  request.max_body_bytes = budget.left();
  std::string url = request.url;
  auto reply = co_await client.http.send(std::move(request));
  if (!reply) {
    if (reply.error().body_too_large) co_return fail(DatabendClientError::too_large(budget.limits.max_result_bytes));
    co_return fail(DatabendClientError::http(std::move(reply.error())));
  }
  budget.used += reply->body.size();
  if (reply->status < 200 || reply->status > 299)
    co_return fail(DatabendClientError::http_status(reply->status, runtime::utf8_lossy(reply->body)));
  // The rows stay in the body; a reply laid out otherwise (or whose rest does
  // not decode) is decoded whole, with that decode's texts.
  budget.data_at = http::find_array_member(reply->body, {"data"});
  auto read = budget.data_at ? parse_query_response(http::without_array(reply->body, *budget.data_at))
                             : parse_query_response(reply->body);
  if (budget.data_at && !read) {
    budget.data_at.reset();
    read = parse_query_response(reply->body);
  }
  if (!read) co_return fail(DatabendClientError::http(http::decode_failure(std::move(read.error()), std::move(url))));
  budget.body = budget.data_at ? std::move(reply->body) : std::string();
  budget.url = std::move(url);
  co_return std::move(*read);
}

bool page_has_rows(const QueryResponse& r, const Budget& budget) {
  if (!budget.data_at) return !r.data.empty();
  return !http::for_each_element(budget.body, *budget.data_at, [](std::string_view) { return false; });
}

// The page's rows, read from its body one at a time when they were left
// there; what they hold counts with the body against the result's limit. A
// row that does not decode fails as the whole reply's decode words it.
Result<void, DatabendClientError> convert_rows(const std::vector<cell::QueryColumn>& columns, QueryResponse& r,
                                               Budget& budget, cell::Rows& rows) {
  if (!budget.data_at) return convert_page(columns, std::move(r.data), rows);
  std::optional<DatabendClientError> failure;
  const std::size_t limit = budget.limits.max_result_bytes;
  http::for_each_element(budget.body, *budget.data_at, [&](std::string_view text) {
    auto texts = json::from_json<DataRow>(text);
    if (!texts) {
      auto whole = parse_query_response(budget.body);
      failure = DatabendClientError::http(
          http::decode_failure(whole ? texts.error().message() : std::move(whole.error()), budget.url));
      return false;
    }
    std::vector<DataRow> one;
    one.push_back(std::move(*texts));
    if (auto page = convert_page(columns, std::move(one), rows); !page) {
      failure = std::move(page.error());
      return false;
    }
    budget.held += http::held_bytes(rows.back());
    if (budget.held + budget.body.size() > limit) {
      failure = DatabendClientError::too_large(limit);
      return false;
    }
    return true;
  });
  std::string().swap(budget.body);
  budget.data_at.reset();
  if (failure) return fail(std::move(*failure));
  return {};
}

awaitable<Result<QueryResponse, DatabendClientError>> post_query(const DatabendClient& client, const std::string& sql,
                                                                 Budget& budget) {
  http::Request request;
  request.method = "POST";
  request.url = client.query_url.href();
  request.headers.append("Content-Type", "application/json");
  request.body = query_request_body(client, sql);
  co_return co_await exchange(client, std::move(request), budget);
}

// Only the path comes from the server: scheme, host and port stay the
// connection's, so a reply cannot send the credentials anywhere else.
awaitable<Result<QueryResponse, DatabendClientError>> fetch_page(const DatabendClient& client, std::string path,
                                                                 Budget& budget) {
  url::Url target = client.base_url;
  target.set_path(path);
  http::Request request;
  request.method = "GET";
  request.url = target.href();
  co_return co_await exchange(client, std::move(request), budget);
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
  Budget budget{client.limits, Clock::now() + client.limits.statement_time};
  auto first = co_await post_query(client, sql, budget);
  if (!first) co_return fail(std::move(first.error()));
  QueryResponse r = std::move(*first);
  if (r.session) client.session = std::move(r.session);
  if (r.error) co_return fail(DatabendClientError::server_error(std::move(*r.error)));

  std::optional<std::vector<cell::QueryColumn>> columns;
  if (r.schema) columns = lowercase_types(std::move(*r.schema));
  cell::QueryOutput out;
  out.duration = ms(r.stats.running_time_ms);
  if (r.affect) out.rows_affected = r.affect->count;
  if (columns && page_has_rows(r, budget))
    if (auto page = convert_rows(*columns, r, budget, out.rows); !page) co_return fail(std::move(page.error()));

  milliseconds pause = client.limits.first_pause;
  while (r.next_uri) {
    if (r.final_uri && *r.final_uri == *r.next_uri) {
      auto last = co_await fetch_page(client, std::move(*r.final_uri), budget);
      if (!last) co_return fail(std::move(last.error()));
      if (last->session) client.session = std::move(last->session);
      out.duration = ms(last->stats.running_time_ms);
      break;
    }
    const auto asked = Clock::now();
    if (asked >= budget.deadline) co_return fail(budget.timed_out());
    auto next = co_await fetch_page(client, std::move(*r.next_uri), budget);
    if (!next) co_return fail(std::move(next.error()));
    r = std::move(*next);
    const bool brought_rows = page_has_rows(r, budget);
    if (r.session) client.session = std::move(r.session);
    if (r.error) co_return fail(DatabendClientError::server_error(std::move(*r.error)));
    if (!columns && r.schema) columns = lowercase_types(std::move(*r.schema));
    if (!out.rows_affected && r.affect) out.rows_affected = r.affect->count;
    if (columns && brought_rows)
      if (auto page = convert_rows(*columns, r, budget, out.rows); !page) co_return fail(std::move(page.error()));
    if (r.state >= QueryState::Succeeded) out.duration = ms(r.stats.running_time_ms);
    // A page with nothing new: the next request goes out no sooner than the
    // pause after this one did (a server that held the request for its wait
    // time has spaced them already), the pause growing each time, never past
    // the statement's end.
    const bool closing = r.final_uri && r.next_uri && *r.final_uri == *r.next_uri;
    if (brought_rows || r.state >= QueryState::Succeeded || closing || !r.next_uri) {
      pause = client.limits.first_pause;
      continue;
    }
    const auto now = Clock::now();
    if (now >= budget.deadline) co_return fail(budget.timed_out());
    const auto next_at = std::min(asked + pause, budget.deadline);
    if (next_at > now) {
      const auto wait = std::chrono::duration_cast<milliseconds>(next_at - now) + milliseconds(1);
      if (!co_await pause_for(wait)) co_return fail(cancelled_pause(client.query_url.href()));
    }
    pause = std::min(pause * 2, client.limits.max_pause);
  }
  if (columns) out.columns = std::move(*columns);
  co_return out;
}

}  // namespace velmorine::engines::databend
