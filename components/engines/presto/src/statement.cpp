/*
 * Carries out one step of the statement protocol over HTTP: posting SQL text, fetching the next
 * page or deleting a running statement. The request is built anew for each attempt from the
 * client's URL, session headers and credentials. A 2xx reply first updates those session headers
 * and is then decoded, so the following request speaks for the changed session. Replies that ask
 * for patience are retried after a pause, up to a limit, while other failures end the step as a
 * StatementError.
 */
#include <engines/presto/statement.hpp>

#include <http/reply.hpp>
#include <runtime/base64.hpp>
#include <runtime/ids.hpp>

#include <cctype>
#include <limits>

namespace velmorine::engines::presto {

namespace {

using std::chrono::seconds;

bool same_origin(const url::Url& a, const url::Url& b) {
  auto effective_port = [](const url::Url& u) { return u.port() ? u.port() : url::default_port(u.scheme()); };
  return a.scheme() == b.scheme() && a.host() == b.host() && effective_port(a) == effective_port(b);
}

// Gives an interrupted pause the same shape as a failed send, with cancelled set, so callers
// handle one kind of error for both.
http::HttpFailure cancelled_wait(const std::string& url) {
  http::HttpFailure f;
  f.classification = http::HttpFailureClass::Request;
  f.text = "the request was cancelled";
  f.causes = {http::HttpCause{f.text}};
  f.url = url;
  f.cancelled = true;
  return f;
}

// The request of one attempt, with the session as it stands now.
Result<http::Request, StatementError> build_request(const StatementClient& client, const StatementRequest& request) {
  http::Request r;
  for (const auto& [name, value] : client.headers) r.headers.append(name, value);
  if (auto* post = std::get_if<PostStatement>(&request)) {
    r.method = "POST";
    r.url = client.statement_url.href();
    r.headers.append("Content-Type", "text/plain");
    r.body = post->sql;
  } else {
    const auto& uri = std::get<GetNext>(request).uri;
    auto parsed = url::Url::parse(uri);
    if (!parsed) return fail(StatementError::request(http::builder_failure(std::string(parsed.error().message()))));
    // Must run before the credentials are added below: the URI comes from a server reply, and the
    // session headers and credentials are meant for the origin of statement_url alone.
    if (!same_origin(*parsed, client.statement_url)) return fail(StatementError::foreign_next_uri(uri));
    r.method = "GET";
    r.url = uri;
  }
  // A null pointer means no authentication. What is not BasicAuth has to be BearerAuth, as
  // std::get throws for another alternative.
  if (client.credentials) {
    if (auto* basic = std::get_if<BasicAuth>(client.credentials.get()))
      r.basic_auth.emplace(basic->user, basic->password);
    else
      r.headers.append("Authorization", "Bearer " + std::get<BearerAuth>(*client.credentials).token);
  }
  return r;
}

}  // namespace

// With redirect_error a cancelled timer arrives in ec instead of as an exception, and so becomes
// an ordinary error result. The url serves the error alone.
awaitable<Result<void, StatementError>> pause_for(std::chrono::milliseconds span, const std::string& url) {
  asio::steady_timer timer(co_await asio::this_coro::executor, span);
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return fail(StatementError::request(cancelled_wait(url)));
  co_return Result<void, StatementError>{};
}

// Reads the header as whole seconds and never returns more than cap. "+5" gives 5 and "0" gives 0;
// with a cap of 10, "30" gives 10. A missing value, a date or another text with a non-digit counts
// as one second.
seconds retry_after_wait(const http::HeaderMap& reply, seconds cap) {
  const std::string* value = reply.first("Retry-After");
  if (!value || value->empty() || !visible_ascii(*value)) return std::min(seconds(1), cap);
  std::string_view v = *value;
  if (v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::min(seconds(1), cap);
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::min(seconds(1), cap);
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, because unsigned arithmetic would wrap silently and yield
    // a short, wrong wait. A number too large for 64 bits therefore counts as unreadable, not as
    // cap.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::min(seconds(1), cap);
    n = n * 10 + digit;
  }
  if (n > static_cast<std::uint64_t>(cap.count())) return cap;
  return seconds(static_cast<seconds::rep>(n));
}

std::string body_text(const http::Response& reply) { return http::body_text(reply); }

awaitable<Result<StatementReply, StatementError>> statement_execute(StatementClient& client, StatementRequest request,
                                                                    std::size_t body_limit, std::size_t limit_shown) {
  std::uint32_t attempts = 0;
  for (;;) {
    auto built = build_request(client, request);
    if (!built) co_return fail(std::move(built.error()));
    // Copied now because the send below moves the request away, and the pause still needs the URL
    // for its error.
    const std::string url = built->url;
    built->max_body_bytes = body_limit;
    auto sent = co_await client.http.send(std::move(*built));
    if (!sent) {
      if (sent.error().body_too_large) co_return fail(StatementError::too_many_bytes(limit_shown));
      co_return fail(StatementError::request(std::move(sent.error())));
    }
    http::Response reply = std::move(*sent);
    const std::uint16_t status = reply.status;
    if (status >= 200 && status <= 299) {
      // Comes before decoding, so the session changes of a reply count even when its body turns
      // out to be unreadable.
      apply_reply_headers(*client.dialect, client.headers, reply.headers);
      // The rows stay in the body, to become cells one at a time; a reply
      // laid out otherwise (or one whose rest does not decode) is decoded
      // whole, with that decode's texts.
      auto data_at = http::find_array_member(reply.body, {"data"});
      auto decoded = data_at ? parse_query_response(http::without_array(reply.body, *data_at))
                             : parse_query_response(reply.body);
      if (data_at && !decoded) {
        data_at.reset();
        decoded = parse_query_response(reply.body);
      }
      if (!decoded) co_return fail(StatementError::request(http::decode_failure(std::move(decoded.error()))));
      // The body's size has to be taken here, before the next line moves the body out.
      StatementReply out{std::move(*decoded), reply.body.size(), {}, data_at};
      if (data_at) out.body = std::move(reply.body);
      co_return out;
    }
    if (status == 429 || status == 502 || status == 503 || status == 504) {
      // Counts replies, not pauses: after max_retries pauses the next retryable reply ends the
      // statement. A failed send is not retried at all.
      if (++attempts > max_retries) co_return fail(StatementError::retries_exhausted(max_retries, status));
      const std::chrono::milliseconds pause =
          status == 429 ? std::chrono::milliseconds(retry_after_wait(reply.headers, client.limits.max_retry_after))
                        : std::chrono::milliseconds(75);
      // A Retry-After of 0 skips the timer, yet the attempt has been counted, so the loop still
      // ends.
      if (pause.count() == 0) continue;
      if (auto waited = co_await pause_for(pause, url); !waited) co_return fail(std::move(waited.error()));
      continue;
    }
    co_return fail(StatementError::http_status(status, http::body_text(reply)));
  }
}

// Best effort: the reply and a failed send are both ignored. Passing the URI as GetNext reuses the
// origin check and the session headers; only the method is then changed.
awaitable<void> statement_cancel(StatementClient& client, std::string next_uri) {
  auto built = build_request(client, GetNext{std::move(next_uri)});
  if (!built) co_return;  // not a URI of the statement's origin: nothing to ask there
  built->method = "DELETE";
  built->max_body_bytes = 64 * 1024;
  co_await client.http.send(std::move(*built));
}

}  // namespace velmorine::engines::presto
