#include <http_fetch/page_operations.hpp>

#include "octets.hpp"

#include <platform/page_operations.hpp>
#include <runtime/base64.hpp>

#include <nlohmann/json.hpp>

namespace velmorine::http_fetch {
namespace {

using nlohmann::json;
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

void reject(Reply& reply, const FetchError& error) {
  reply.error(json(error.message()).dump(-1, ' ', false, json::error_handler_t::replace));
}

json parse_args(const std::string& args_json) {
  auto args = json::parse(args_json, nullptr, false);
  return args.is_object() ? args : json::object();
}

// A non-negative whole number; absent or null gives `std::nullopt` in `out`.
Result<std::optional<long>, FetchError> optional_count(const json& args, const char* key, std::string_view op) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<long>();
  if (it->is_number_unsigned()) return std::optional<long>(static_cast<long>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 1u << 30)));
  if (it->is_number_float()) {
    double v = it->get<double>();
    if (v >= 0 && v < 1e9) return std::optional<long>(static_cast<long>(v));
  }
  return fail(bad_args(op, std::string(key) + " must be a non-negative number"));
}

Result<Rid, FetchError> read_rid(const std::string& args_json, std::string_view op) {
  auto args = parse_args(args_json);
  auto it = args.find("rid");
  if (it == args.end() || it->is_null()) return fail(missing(op, "rid"));
  if (!it->is_number_unsigned()) return fail(bad_args(op, "rid must be a resource id"));
  return it->get<Rid>();
}

Result<RequestSpec, FetchError> read_fetch_args(const std::string& args_json) {
  constexpr std::string_view op = "http_fetch";
  auto args = parse_args(args_json);
  RequestSpec spec;
  for (const char* key : {"method", "url"}) {
    auto it = args.find(key);
    if (it == args.end() || it->is_null()) return fail(missing(op, key));
    if (!it->is_string()) return fail(bad_args(op, std::string(key) + " must be text"));
  }
  spec.method = args["method"].get<std::string>();
  spec.url = args["url"].get<std::string>();
  if (auto it = args.find("headers"); it != args.end() && !it->is_null()) {
    if (!it->is_array()) return fail(bad_args(op, "headers must be a list of [name, value] pairs"));
    for (const auto& pair : *it) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        return fail(bad_args(op, "headers must be a list of [name, value] pairs"));
      auto name = pair[0].get<std::string>();
      auto value = utf8_to_octets(pair[1].get<std::string>());
      if (!value) return fail(FetchError{FetchErrorKind::InvalidHeaderValue, name});
      spec.headers.emplace_back(std::move(name), std::move(*value));
    }
  }
  if (auto it = args.find("body"); it != args.end() && !it->is_null()) {
    if (!it->is_string()) return fail(bad_args(op, "body must be base64 text or null"));
    auto body = runtime::base64_decode(it->get<std::string>());
    if (!body) return fail(FetchError{FetchErrorKind::InvalidBody, {}});
    spec.body = std::move(*body);
  }
  auto timeout = optional_count(args, "connectTimeout", op);
  if (!timeout) return fail(timeout.error());
  spec.connect_timeout_ms = *timeout;
  auto redirections = optional_count(args, "maxRedirections", op);
  if (!redirections) return fail(redirections.error());
  if (*redirections) spec.max_redirections = **redirections;
  return spec;
}

json head_json(const ResponseHead& head, Rid rid) {
  json headers = json::array();
  for (const auto& [name, value] : head.headers) headers.push_back({octets_to_utf8(name), octets_to_utf8(value)});
  return {{"status", head.status},
          {"statusText", octets_to_utf8(head.status_text)},
          {"url", octets_to_utf8(head.url)},
          {"headers", std::move(headers)},
          {"rid", rid}};
}

void register_operations(platform::PageOperations& operations, std::shared_ptr<Engine> engine) {
  operations.add("http_fetch", [engine](const std::string&, const std::string& args, ReplyPtr reply) {
    auto spec = read_fetch_args(args);
    if (!spec) return reject(*reply, spec.error());
    engine->create(std::move(*spec), [reply = std::move(reply)](Result<Rid, FetchError> rid) {
      if (!rid) return reject(*reply, rid.error());
      reply->json(json(*rid).dump());
    });
  });

  operations.add("http_fetch_send", [engine](const std::string&, const std::string& args, ReplyPtr reply) {
    auto rid = read_rid(args, "http_fetch_send");
    if (!rid) return reject(*reply, rid.error());
    engine->send(*rid, [reply = std::move(reply), rid = *rid](Result<ResponseHead, FetchError> head) {
      if (!head) return reject(*reply, head.error());
      reply->json(head_json(*head, rid).dump(-1, ' ', false, json::error_handler_t::replace));
    });
  });

  operations.add("http_fetch_read_body",
                               [engine](const std::string&, const std::string& args, ReplyPtr reply) {
                                 auto rid = read_rid(args, "http_fetch_read_body");
                                 if (!rid) return reject(*reply, rid.error());
                                 engine->read_body(*rid, [reply = std::move(reply)](Result<BodyChunk, FetchError> chunk) {
                                   if (!chunk) return reject(*reply, chunk.error());
                                   std::vector<std::uint8_t> bytes(chunk->data.begin(), chunk->data.end());
                                   bytes.push_back(chunk->finished ? 1 : 0);
                                   reply->bytes(std::move(bytes));
                                 });
                               });

  for (std::string op : {"http_fetch_cancel", "http_fetch_cancel_body"}) {
    operations.add(op, [engine, op](const std::string&, const std::string& args, ReplyPtr reply) {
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
