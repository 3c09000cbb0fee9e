/*
 * Connects the page's JSON calls to the engine. Each handler parses its arguments, rejects the
 * reply at once if they have the wrong shape, and otherwise moves the reply into a completion that
 * the engine calls with a result or an error. Creating a request yields the rid that the send,
 * read and cancel handlers take, so the page has to create first, then send, then read until the
 * last chunk. Checks on the URL, method and header syntax are left to the engine; only JSON types
 * and text encodings are settled here.
 */
#include <http_fetch/page_operations.hpp>

#include "octets.hpp"

#include <platform/page_operations.hpp>
#include <runtime/base64.hpp>

#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/ids.hpp>

namespace velmorine::http_fetch {
namespace {

using platform::Reply;
using ReplyPtr = std::unique_ptr<Reply>;

constexpr const char* kPrefix = "shell:";

FetchError bad_args(std::string_view op, std::string_view why) {
  return FetchError{FetchErrorKind::InvalidArguments,
                    "invalid args for command " + std::string(kPrefix) + std::string(op) + ": " + std::string(why)};
}

FetchError missing(std::string_view op, std::string_view key) {
  return FetchError{FetchErrorKind::InvalidArguments,
                    "command " + std::string(kPrefix) + std::string(op) + " missing required key " + std::string(key)};
}

// The error is handed over as a JSON string, quoted and escaped. Its detail can hold arbitrary
// bytes, such as a refused header name, so invalid UTF-8 is replaced first.
void reject(Reply& reply, const FetchError& error) {
  std::string text;
  json::append_string(text, runtime::utf8_lossy(error.message()));
  reply.error(std::move(text));
}

// Text that does not parse, or is not an object, becomes an empty object, so the caller reports
// its first required key as missing rather than a syntax error.
json::Value parse_args(const std::string& args_json) {
  auto args = json::parse(args_json);
  if (args && args->is_object()) return std::move(*args);
  return json::Object{};
}

// Present and not null.
const json::Value* given(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && !v->is_null() ? v : nullptr;
}

// A non-negative whole number; absent or null gives `std::nullopt` in `out`.
Result<std::optional<long>, FetchError> optional_count(const json::Value& args, const char* key, std::string_view op) {
  const json::Value* v = given(args, key);
  if (!v) return std::optional<long>();
  // Clamping to 2^30 keeps the cast in range even where long has 32 bits: 5000000000 becomes
  // 1073741824.
  if (v->is_unsigned()) return std::optional<long>(static_cast<long>(std::min<std::uint64_t>(v->as_unsigned(), 1u << 30)));
  if (v->is_float()) {
    double d = v->as_float();
    // Fractions are cut, so 2.7 gives 2. The bounds come before the cast because converting an
    // out-of-range double is undefined; NaN fails both comparisons and is refused.
    if (d >= 0 && d < 1e9) return std::optional<long>(static_cast<long>(d));
  }
  return fail(bad_args(op, std::string(key) + " must be a non-negative number"));
}

// The returned pointer from given() points into args, so the parsed object has to stay a local
// here until the number has been copied out.
Result<Rid, FetchError> read_rid(const std::string& args_json, std::string_view op) {
  auto args = parse_args(args_json);
  const json::Value* v = given(args, "rid");
  if (!v) return fail(missing(op, "rid"));
  if (!v->is_unsigned()) return fail(bad_args(op, "rid must be a resource id"));
  return static_cast<Rid>(v->as_unsigned());
}

Result<RequestSpec, FetchError> read_fetch_args(const std::string& args_json, std::string_view op) {
  auto args = parse_args(args_json);
  RequestSpec spec;
  for (const char* key : {"method", "url"}) {
    const json::Value* v = given(args, key);
    if (!v) return fail(missing(op, key));
    if (!v->is_string()) return fail(bad_args(op, std::string(key) + " must be text"));
  }
  // The loop above has shown that both keys exist and hold text, so these lookups need no null
  // check.
  spec.method = args.find("method")->as_string();
  spec.url = args.find("url")->as_string();
  if (const json::Value* headers = given(args, "headers")) {
    if (!headers->is_array()) return fail(bad_args(op, "headers must be a list of [name, value] pairs"));
    for (const auto& pair : headers->as_array()) {
      if (!pair.is_array() || pair.as_array().size() != 2 || !pair.as_array()[0].is_string() ||
          !pair.as_array()[1].is_string())
        return fail(bad_args(op, "headers must be a list of [name, value] pairs"));
      auto name = pair.as_array()[0].as_string();
      // The value goes from UTF-8 to one byte per character. A character above U+00FF, such as the
      // euro sign, has no octet and fails the whole request, with the error naming the header.
      auto value = utf8_to_octets(pair.as_array()[1].as_string());
      if (!value) return fail(FetchError{FetchErrorKind::InvalidHeaderValue, name});
      spec.headers.emplace_back(std::move(name), std::move(*value));
    }
  }
  if (const json::Value* given_body = given(args, "body")) {
    if (!given_body->is_string()) return fail(bad_args(op, "body must be base64 text or null"));
    auto body = runtime::base64_decode(given_body->as_string());
    if (!body) return fail(FetchError{FetchErrorKind::InvalidBody, {}});
    spec.body = std::move(*body);
  }
  auto timeout = optional_count(args, "connectTimeout", op);
  if (!timeout) return fail(timeout.error());
  // An absent timeout stays empty and leaves the client's own connect limit in force; the engine
  // treats 0 the same way.
  spec.connect_timeout_ms = *timeout;
  auto redirections = optional_count(args, "maxRedirections", op);
  if (!redirections) return fail(redirections.error());
  // The outer Result is already known to be good; the inner optional is empty when the page gave
  // no limit, and the default in RequestSpec then stands. An explicit 0 is kept and turns
  // redirects into responses.
  if (*redirections) spec.max_redirections = **redirections;
  return spec;
}

// The response head as the page reads it; texts that are not UTF-8 are
// replaced so the reply is always valid JSON.
std::string head_json(const ResponseHead& head, Rid rid) {
  // Header names, values, status text and URL are first widened octet by octet, so a byte such as
  // 0xE9 reaches the page as U+00E9 instead of a replacement character.
  auto text = [](std::string& out, const std::string& s) { json::append_string(out, runtime::utf8_lossy(s)); };
  std::string out = "{\"headers\":[";
  bool first = true;
  for (const auto& [name, value] : head.headers) {
    out += first ? "[" : ",[";
    first = false;
    text(out, octets_to_utf8(name));
    out += ",";
    text(out, octets_to_utf8(value));
    out += "]";
  }
  out += "],\"rid\":";
  json::append_unsigned(out, rid);
  out += ",\"status\":";
  json::append_signed(out, head.status);
  out += ",\"statusText\":";
  text(out, octets_to_utf8(head.status_text));
  out += ",\"url\":";
  text(out, octets_to_utf8(head.url));
  return out + "}";
}

// Each handler captures its own shared_ptr, so the engine lives at least as long as the handlers
// do. The views op and args are used only before a handler returns; completions may run later on
// the engine's thread, so they capture just the reply and, for send, the rid.
void register_operations(platform::PageOperations& operations, std::shared_ptr<Engine> engine) {
  using Handlers = platform::ApplicationPageHandlers;
  operations.add(&Handlers::http_fetch,
                 [engine](std::string_view op, const std::string&, const std::string& args, ReplyPtr reply) {
                   auto spec = read_fetch_args(args, op);
                   if (!spec) return reject(*reply, spec.error());
                   // A request that fails validation is answered right here on the calling thread,
                   // before anything is posted to the engine. Nothing has been sent when the rid
                   // comes back.
                   engine->create(std::move(*spec), [reply = std::move(reply)](Result<Rid, FetchError> rid) {
                     if (!rid) return reject(*reply, rid.error());
                     reply->json(std::to_string(*rid));
                   });
                 });

  operations.add(&Handlers::http_fetch_send,
                 [engine](std::string_view op, const std::string&, const std::string& args, ReplyPtr reply) {
                   auto rid = read_rid(args, op);
                   if (!rid) return reject(*reply, rid.error());
                   // The rid is captured by value because ResponseHead has none and the page
                   // expects it in the answer.
                   engine->send(*rid, [reply = std::move(reply), rid = *rid](Result<ResponseHead, FetchError> head) {
                     if (!head) return reject(*reply, head.error());
                     reply->json(head_json(*head, rid));
                   });
                 });

  operations.add(&Handlers::http_fetch_read_body,
                 [engine](std::string_view op, const std::string&, const std::string& args, ReplyPtr reply) {
                   auto rid = read_rid(args, op);
                   if (!rid) return reject(*reply, rid.error());
                   engine->read_body(*rid, [reply = std::move(reply)](Result<BodyChunk, FetchError> chunk) {
                     if (!chunk) return reject(*reply, chunk.error());
                     std::vector<std::uint8_t> bytes(chunk->data.begin(), chunk->data.end());
                     // The flag always comes last, so "abc" as the final chunk is 61 62 63 01, and
                     // an end without data is the single byte 01. After a 1 the engine has freed
                     // the rid, and another read fails as unknown.
                     bytes.push_back(chunk->finished ? 1 : 0);
                     reply->bytes(std::move(bytes));
                   });
                 });

  // Both operations do the same: the engine frees the request, fails a waiting send or read with
  // "Request cancelled", and then answers this call. A rid already freed, for instance by its
  // final chunk, is rejected as unknown.
  for (auto slot : {&Handlers::http_fetch_cancel, &Handlers::http_fetch_cancel_body}) {
    operations.add(slot, [engine](std::string_view op, const std::string&, const std::string& args, ReplyPtr reply) {
      auto rid = read_rid(args, op);
      if (!rid) return reject(*reply, rid.error());
      engine->cancel(*rid, [reply = std::move(reply)](Result<void, FetchError> done) {
        if (!done) return reject(*reply, done.error());
        reply->json("null");
      });
    });
  }
}

}  // namespace

void install_page_operations(platform::PageOperations& operations, std::shared_ptr<Engine> engine) {
  register_operations(operations, std::move(engine));
}

}  // namespace velmorine::http_fetch
