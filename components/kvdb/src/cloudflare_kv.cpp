// Every request goes to the account base URL with the bearer token in a
// header (never in the query), carries a compact JSON body when it has one,
// and its reply passes one check: a 2xx body is the operation's record,
// anything else the envelope's last error.
#include <kvdb/cloudflare_kv.hpp>
#include <kvdb/encodings.hpp>
#include <kvdb/values_json.hpp>

#include "kv_console.hpp"
#include "value_file.hpp"

#include <http/client.hpp>
#include <json/typed.hpp>
#include <json/describe.hpp>
#include <json/write.hpp>
#include <runtime/files.hpp>
#include <url/form_urlencoded.hpp>
#include <url/percent_encode.hpp>
#include <url/url.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <iterator>

namespace velmorine::kvdb::cloudflare {

// One entry of the error envelope; parse_response puts both fields into the text the user sees.
struct Message {
  std::int32_t code = 0;
  std::string message;
};
struct Failure {
  std::vector<Message> errors;
};
struct NameSpacesResponse {
  std::vector<NameSpace> result;
};
struct KeyItem {
  std::string name;
};
// An empty cursor in a reply means that the listing has ended; CloudflareKv::keys turns it into an
// absent one.
struct KeyInfo {
  std::string cursor;
};
struct KeysResponse {
  std::vector<KeyItem> result;
  KeyInfo result_info;
};
struct GetData {
  std::string value;
  std::optional<std::map<std::string, json::Value>> metadata;
  std::optional<std::uint64_t> expiration;
};
// Keyed by the requested key names. The optional separates a null entry, which `get` reports as a
// key not found, from a name missing in the map, which it reports as an unexpected reply.
struct GetResult {
  std::map<std::string, std::optional<GetData>> values;
};
struct GetResponse {
  GetResult result;
};
// A write's reply: any object, or an empty array.
struct WriteResult {};

}  // namespace velmorine::kvdb::cloudflare

namespace velmorine::json {
using namespace velmorine::kvdb::cloudflare;

// The schemas from here to GetResponse describe replies, so their field names are the service's
// own and must stay as it spells them.
template <>
struct Schema<Message> : Record<Message> {
  static constexpr std::string_view name = "Message";
  static constexpr auto fields = std::tuple{field("code", &Message::code), field("message", &Message::message)};
};
template <>
struct Schema<Failure> : Record<Failure> {
  static constexpr std::string_view name = "Failure";
  static constexpr auto fields = std::tuple{field("errors", &Failure::errors)};
};
template <>
struct Schema<NameSpacesResponse> : Record<NameSpacesResponse> {
  static constexpr std::string_view name = "NameSpacesResponse";
  static constexpr auto fields = std::tuple{field("result", &NameSpacesResponse::result)};
};
template <>
struct Schema<KeyItem> : Record<KeyItem> {
  static constexpr std::string_view name = "KeyItem";
  static constexpr auto fields = std::tuple{field("name", &KeyItem::name)};
};
template <>
struct Schema<KeyInfo> : Record<KeyInfo> {
  static constexpr std::string_view name = "KeyInfo";
  static constexpr auto fields = std::tuple{field("cursor", &KeyInfo::cursor)};
};
template <>
struct Schema<KeysResponse> : Record<KeysResponse> {
  static constexpr std::string_view name = "KeysResponse";
  static constexpr auto fields =
      std::tuple{field("result", &KeysResponse::result), field("result_info", &KeysResponse::result_info)};
};
template <>
struct Schema<GetData> : Record<GetData> {
  static constexpr std::string_view name = "GetData";
  static constexpr auto fields = std::tuple{field("value", &GetData::value), field("metadata", &GetData::metadata),
                                            field("expiration", &GetData::expiration)};
};
template <>
struct Schema<GetResult> : Record<GetResult> {
  static constexpr std::string_view name = "GetResult";
  static constexpr auto fields = std::tuple{field("values", &GetResult::values)};
};
template <>
struct Schema<GetResponse> : Record<GetResponse> {
  static constexpr std::string_view name = "GetResponse";
  static constexpr auto fields = std::tuple{field("result", &GetResponse::result)};
};
// Written by hand instead of deriving from Record, because a write's reply has no field the
// backend needs and may come in two shapes.
template <>
struct Schema<WriteResult> {
  template <class Src>
  static Result<WriteResult> read(Src& src) {
    auto v = src.value();
    if (!v) return fail(std::move(v.error()));
    // {} and [] pass, while [1], a string or null end as an invalid-type error, which
    // parse_response reports as a decoding failure.
    if (v->is_object() || (v->is_array() && v->as_array().empty())) return WriteResult{};
    return fail(invalid_type(describe(*v), "struct WriteResult"));
  }
};

}  // namespace velmorine::json

namespace velmorine::kvdb {
namespace {

using namespace cloudflare;

// Namespaces asked for per page. `namespaces` also compares each page's size with it to find the
// last one, so the request and the test must use the same number.
constexpr std::size_t page_size = 100;
// Replies are read whole; a value is at most 25 MiB, so this bounds a reply
// without refusing any the service sends.
constexpr std::size_t kv_reply_limit = 256u << 20;
// Most bytes read from a file for `set`: 25 << 20 is 26,214,400. It applies to the content before
// any base64 form, which is about a third longer.
constexpr std::size_t kv_value_limit = 25u << 20;

using url::path_segment;

// Whether a path segment of `url_text` is a dot segment: the URL parser would
// resolve it (escaped dots too) and the request would name another resource.
// Ids go into the path through path_segment, so "." and ".." arrive escaped.
bool has_dot_segment(std::string_view url_text) {
  // Text without "://" has no path to look at here; it is left to the URL parser in `send`.
  const auto scheme = url_text.find("://");
  if (scheme == std::string_view::npos) return false;
  std::string_view rest = url_text.substr(scheme + 3);
  // Query and fragment are cut off, since dots there do not change the path. Without either,
  // find_first_of gives npos and substr keeps the whole text.
  rest = rest.substr(0, rest.find_first_of("?#"));
  for (std::size_t at = rest.find('/'); at != std::string_view::npos;) {
    const std::size_t next = rest.find('/', at + 1);
    std::string segment(rest.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
    // Decodes the escaped dots in either case, so mixed forms such as ".%2e" are caught too. The
    // loop ends because each replacement shortens the segment by two characters. Only whole
    // segments are compared afterwards, so "a..b" and "..." stay allowed.
    for (std::size_t i; (i = segment.find("%2E")) != std::string::npos || (i = segment.find("%2e")) != std::string::npos;)
      segment.replace(i, 3, ".");
    if (segment == "." || segment == "..") return true;
    at = next;
  }
  return false;
}

// Wraps a transport failure for the browser, keeping the classified cause next to the readable
// text.
KvError http_error(const http::HttpFailure& f) {
  return {KvErrorKind::Http, http::describe_http_error(f), {}, f.cause()};
}

// Makes a reply that could not be decoded look like any other HTTP failure, with the URL it came
// from, so callers handle a single error form. The cause is set to Protocol because the exchange
// itself succeeded and its content did not fit.
KvError decode_error(std::string text, const std::string& url) {
  http::HttpFailure f;
  f.classification = http::HttpFailureClass::Decode;
  f.text = text;
  f.causes = {http::HttpCause{std::move(text)}};
  f.url = url;
  f.classified = runtime::FailureCause::Protocol;
  return http_error(f);
}

// A header value cannot hold a control character other than tab, nor DEL.
bool kv_header_value_ok(std::string_view v) {
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, compare
  // below 0x20 and be refused.
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

// T is the record expected on success. The status decides which record the body is read as, so an
// error envelope is never tried as T, nor a success body as Failure.
template <class T>
Result<T, KvError> parse_response(const http::Response& reply) {
  if (reply.status >= 200 && reply.status <= 299) {
    auto v = json::from_json<T>(reply.body);
    if (!v) return fail(decode_error(v.error().message(), reply.url));
    return std::move(*v);
  }
  // A refusal whose body is not the envelope, such as an HTML page from a proxy, ends as a
  // decoding error.
  auto failure = json::from_json<Failure>(reply.body);
  if (!failure) return fail(decode_error(failure.error().message(), reply.url));
  std::string text = "HTTP Status: " + http::status_with_reason(reply.status);
  // An envelope without errors leaves just the status. With one, the text reads for example "HTTP
  // Status: 403 Forbidden, Code: 10000, Message: Authentication error".
  if (!failure->errors.empty()) {
    const Message& last = failure->errors.back();
    text += ", Code: " + std::to_string(last.code) + ", Message: " + last.message;
  }
  KvError refused = KvError::message(std::move(text));
  // The cause comes from the status and not from the text, so callers can tell kinds of refusal
  // apart without parsing the message.
  refused.classified = http::status_cause(reply.status);
  return fail(std::move(refused));
}

// The operations share one path: build a URL on namespace_base or account_base, pass it to `send`,
// then give the reply to parse_response. They are coroutines that hold a plain `this`, so the
// caller must keep the backend alive until the awaitable has finished.
class CloudflareKv final : public KvBackend, public std::enable_shared_from_this<CloudflareKv> {
 public:
  CloudflareKv(connection_config::CloudflareKvConfig config, std::string origin, asio::thread_pool* blocking_pool)
      : config_(std::move(config)), origin_(std::move(origin)), blocking_pool_(blocking_pool), client_(client_options()) {}

  void end_with(const std::shared_ptr<runtime::AbortSignal>& abort) override { client_.end_with(abort); }

  connection_config::ConnectionKind kind() const override {
    return connection_config::ConnectionKind::CloudflareKv;
  }
  // Names the account but leaves out the API token, so the text can go into a log.
  std::string debug_text() const override { return "CloudflareKv { account_id: \"" + config_.account_id + "\" }"; }

  awaitable<Result<std::vector<NameSpace>, KvError>> namespaces() override;
  awaitable<Result<KeysResult, KvError>> keys(std::string ns, std::optional<Cursor> cursor, std::uint64_t limit,
                                              std::optional<std::string> search) override;
  awaitable<Result<KvInput, KvError>> get(std::string ns, Key key) override;
  awaitable<Result<GenericValue, KvError>> get_content(std::string, Key) override {
    co_return fail(KvError::get_content_unsupported());
  }
  awaitable<Result<void, KvError>> download_content(std::string, Key, std::string) override {
    co_return fail(KvError::download_content_unsupported());
  }
  awaitable<Result<void, KvError>> set(std::string ns, Key key, KvSetInput value) override;
  awaitable<Result<void, KvError>> remove(std::string ns, Key key) override;
  awaitable<Result<CommandOutput, KvError>> run_command(std::string ns, std::string command,
                                                        bool readonly) override {
    // The stricter setting wins: a caller can make the console read-only, but cannot lift the
    // configuration's own read-only flag.
    return run_kv_console(*this, std::move(ns), std::move(command), readonly || config_.readonly, {});
  }

 private:
  static http::ClientOptions client_options() {
    http::ClientOptions o;
    o.connect_timeout = std::chrono::seconds(30);
    o.idle_timeout = std::chrono::seconds(120);
    o.max_redirections = 0;  // the token must not follow a redirection elsewhere
    o.max_body_bytes = kv_reply_limit;
    return o;
  }

  std::string account_base() const { return origin_ + "/client/v4/accounts/" + path_segment(config_.account_id); }
  // Both ids pass through path_segment, so a slash inside an id cannot split it into further path
  // segments.
  std::string namespace_base(const std::string& ns) const {
    return account_base() + "/storage/kv/namespaces/" + path_segment(ns);
  }

  // The request rule: parse the URL, add the bearer token (and the JSON
  // body), send, wait for the reply.
  awaitable<Result<http::Response, KvError>> send(std::string method, std::string url_text,
                                                  std::optional<std::string> body) const;

  connection_config::CloudflareKvConfig config_;
  std::string origin_;
  asio::thread_pool* blocking_pool_;
  http::Client client_;
};

// Strings are taken by value because they must live in the coroutine's frame across the wait; a
// reference to a caller's temporary could dangle.
awaitable<Result<http::Response, KvError>> CloudflareKv::send(std::string method, std::string url_text,
                                                              std::optional<std::string> body) const {
  // Must come before parsing, because the parser resolves dot segments and the evidence would be
  // gone from its result.
  if (has_dot_segment(url_text))
    co_return fail(KvError{KvErrorKind::Url, "an id in the URL may not be '.' or '..': " + url_text, {}});
  auto parsed = url::Url::parse(url_text);
  if (!parsed) co_return fail(KvError{KvErrorKind::Url, std::string(parsed.error().message()), {}});
  // Checked before the header is built, so a token pasted with a line break fails here with a
  // clear error and nothing is sent. The error carries the URL but not the token.
  if (!kv_header_value_ok(config_.api_token)) {
    http::HttpFailure f;
    f.classification = http::HttpFailureClass::Builder;
    f.text = "failed to parse header value";
    f.causes = {http::HttpCause{f.text}};
    f.url = url_text;
    co_return fail(http_error(f));
  }
  http::Request request;
  request.method = std::move(method);
  // Sends the parser's normalized form, not the text that was passed in.
  request.url = parsed->href();
  request.headers.append("Authorization", "Bearer " + config_.api_token);
  if (body) {
    request.headers.append("Content-Type", "application/json");
    request.body = std::move(*body);
  }
  auto reply = co_await client_.send(std::move(request));
  if (!reply) co_return fail(http_error(reply.error()));
  co_return std::move(*reply);
}

// Asks for page after page until one comes back short, then moves the configured default namespace
// to the front.
awaitable<Result<std::vector<NameSpace>, KvError>> CloudflareKv::namespaces() {
  std::vector<NameSpace> all;
  for (std::size_t page = 1;; ++page) {
    std::string url = account_base() + "/storage/kv/namespaces?order=title&page=" + std::to_string(page) +
                      "&per_page=" + std::to_string(page_size);
    auto reply = co_await send("GET", std::move(url), std::nullopt);
    if (!reply) co_return fail(std::move(reply.error()));
    auto decoded = parse_response<NameSpacesResponse>(*reply);
    if (!decoded) co_return fail(std::move(decoded.error()));
    // Taken before the entries are moved out and compared below. With 250 namespaces the pages
    // hold 100, 100 and 50, and the third ends the loop; with exactly 200, a third and empty page
    // is needed to learn that.
    const std::size_t got = decoded->result.size();
    for (auto& ns : decoded->result) all.push_back(std::move(ns));
    if (got < page_size) break;
  }
  // An account without namespaces is reported as an error, so a successful result has at least one
  // entry and begin() below is valid.
  if (all.empty()) co_return fail(KvError::message("No namespaces found in Cloudflare KV"));
  auto it = std::find_if(all.begin(), all.end(),
                         [&](const NameSpace& ns) { return ns.title && *ns.title == config_.default_namespace; });
  // Moves one entry forward and keeps the order of the rest: with C as the default, A B C D
  // becomes C A B D. Without a match, or with the default already first, the title order stays.
  if (it != all.end() && it != all.begin()) std::rotate(all.begin(), it, it + 1);
  co_return all;
}

awaitable<Result<KeysResult, KvError>> CloudflareKv::keys(std::string ns, std::optional<Cursor> cursor,
                                                          std::uint64_t limit, std::optional<std::string> search) {
  // Cloudflare's cursors are opaque strings, so a number can only come from another kind of store.
  if (cursor && cursor->index() == 0) co_return fail(KvError::invalid_cursor("String"));
  std::string url = namespace_base(ns) + "/keys?limit=" + std::to_string(limit);
  if (cursor) {
    url += "&cursor=";
    // The cursor is encoded as a form value because it may hold characters such as "+", "=" or "&"
    // that would change the query. The local `url` does not hide the namespace here: a name before
    // "::" is looked up without regard to variables.
    url::form_urlencoded_append(url, std::get<1>(*cursor));
  }
  // The search is a prefix match made by the service, not a pattern or a substring.
  if (search) {
    url += "&prefix=";
    url::form_urlencoded_append(url, *search);
  }
  auto reply = co_await send("GET", std::move(url), std::nullopt);
  if (!reply) co_return fail(std::move(reply.error()));
  auto decoded = parse_response<KeysResponse>(*reply);
  if (!decoded) co_return fail(std::move(decoded.error()));
  KeysResult out;
  out.keys.reserve(decoded->result.size());
  for (auto& item : decoded->result) out.keys.push_back(Key::string(std::move(item.name)));
  if (!decoded->result_info.cursor.empty()) out.cursor = Cursor(std::move(decoded->result_info.cursor));
  co_return out;
}

// Uses the bulk request with a single key, because one reply then brings the value, its metadata
// and its expiration together.
awaitable<Result<KvInput, KvError>> CloudflareKv::get(std::string ns, Key key) {
  if (key.is_bytes()) co_return fail(KvError::mismatch("String", "Bytes"));
  std::string body = R"({"keys":[)";
  // append_string quotes and escapes the key, so a quotation mark in it cannot end the JSON string
  // early.
  json::append_string(body, key.text());
  body += R"(],"withMetadata":true})";
  auto reply = co_await send("POST", namespace_base(ns) + "/bulk/get", std::move(body));
  if (!reply) co_return fail(std::move(reply.error()));
  auto decoded = parse_response<GetResponse>(*reply);
  if (!decoded) co_return fail(std::move(decoded.error()));
  auto& values = decoded->result.values;
  // The reply is keyed by name, so the lookup uses the same text that was sent.
  auto it = values.find(key.text());
  if (it == values.end()) co_return fail(KvError::message("Key not found in response"));
  if (!it->second) co_return fail(KvError::key_not_found());
  GetData& data = *it->second;
  KvInput out;
  out.value = GenericValue(std::move(data.value));
  out.cloudflare = CloudflareData{data.expiration, std::move(data.metadata)};
  co_return out;
}

// The read-only setting of the stored configuration is enforced here too,
// so no command (kv_set, kv_delete, the console) writes past it.
awaitable<Result<void, KvError>> CloudflareKv::set(std::string ns, Key key, KvSetInput input) {
  if (config_.readonly) co_return fail(KvError::read_only());
  std::string url = namespace_base(ns) + "/bulk";
  // `send` parses the URL again; doing it here first reports a bad one before a file of up to 25
  // MiB is read.
  if (auto parsed = url::Url::parse(url); !parsed)
    co_return fail(KvError{KvErrorKind::Url, std::string(parsed.error().message()), {}});
  std::string value_text;
  // Goes with value_text and must be set together with it: it tells the service to decode the text
  // before storing it.
  bool base64 = false;
  if (input.value.index() == 1) {
    // A value goes whole into one JSON body, so the file is read whole; the
    // service takes at most 25 MiB a value, so nothing larger is read.
    auto bytes = co_await read_value_file(blocking_pool_, std::move(std::get<1>(input.value)), kv_value_limit);
    if (!bytes) co_return fail(std::move(bytes.error()));
    std::tie(value_text, base64) = bytes_to_text_or_base64(std::move(*bytes));
  } else {
    GenericValue& g = std::get<0>(input.value);
    // Redis values have a type that Cloudflare KV cannot store, so they are refused instead of
    // being flattened to text.
    if (g.index() == 2) co_return fail(KvError::mismatch("String|Bytes", "Redis Value"));
    if (g.index() == 0) {
      value_text = std::move(std::get<0>(g));
    } else {
      auto& b = std::get<1>(g);
      // Inline bytes take the same conversion as a file, so equal content is stored alike
      // whichever way it arrived.
      std::tie(value_text, base64) = bytes_to_text_or_base64(std::string(b.begin(), b.end()));
    }
  }
  if (key.is_bytes()) co_return fail(KvError::mismatch("String", "Bytes"));
  // The bulk request takes an array, here of one entry. Storing "hi" under "a" without attributes
  // sends [{"key":"a","value":"hi","base64":false,"expiration":null,"metadata":null}].
  std::string body = R"([{"key":)";
  json::append_string(body, key.text());
  body += R"(,"value":)";
  json::append_string(body, value_text);
  // Both branches end with the "expiration" name, so the number or null must be appended directly
  // after this line.
  body += base64 ? R"(,"base64":true,"expiration":)" : R"(,"base64":false,"expiration":)";
  if (input.cloudflare && input.cloudflare->expiration) json::append_unsigned(body, *input.cloudflare->expiration);
  else body += "null";
  body += R"(,"metadata":)";
  if (input.cloudflare && input.cloudflare->metadata) json::write_as(body, *input.cloudflare->metadata);
  else body += "null";
  body += "}]";
  auto reply = co_await send("PUT", std::move(url), std::move(body));
  if (!reply) co_return fail(std::move(reply.error()));
  // Decoded just for its check: a refusal by the service surfaces here as an error.
  auto decoded = parse_response<WriteResult>(*reply);
  if (!decoded) co_return fail(std::move(decoded.error()));
  co_return Result<void, KvError>{};
}

// Like `set`, refuses under a read-only configuration before anything is built or sent. The body
// is a bare array of key names, here with one name.
awaitable<Result<void, KvError>> CloudflareKv::remove(std::string ns, Key key) {
  if (config_.readonly) co_return fail(KvError::read_only());
  std::string url = namespace_base(ns) + "/bulk/delete";
  if (auto parsed = url::Url::parse(url); !parsed)
    co_return fail(KvError{KvErrorKind::Url, std::string(parsed.error().message()), {}});
  if (key.is_bytes()) co_return fail(KvError::mismatch("String", "Bytes"));
  std::string body = "[";
  json::append_string(body, key.text());
  body += "]";
  auto reply = co_await send("POST", std::move(url), std::move(body));
  if (!reply) co_return fail(std::move(reply.error()));
  auto decoded = parse_response<WriteResult>(*reply);
  if (!decoded) co_return fail(std::move(decoded.error()));
  co_return Result<void, KvError>{};
}

}  // namespace

// Sends nothing, so a wrong token or account shows up at the first request. The pool is kept as a
// plain pointer and must outlive the backend.
std::shared_ptr<KvBackend> cloudflare_kv_backend(connection_config::CloudflareKvConfig config,
                                                 std::string api_origin, asio::thread_pool* blocking_pool) {
  return std::make_shared<CloudflareKv>(std::move(config), std::move(api_origin), blocking_pool);
}

}  // namespace velmorine::kvdb
