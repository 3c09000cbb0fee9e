/*
 * Finds out whether a newer version is published, and downloads one only with a valid signature.
 * check_for_update fetches a JSON manifest from the filled-in endpoint and compares versions;
 * download_update takes the resulting url and signature and returns the bytes after
 * verify_signature accepts them. Both use http_get, which blocks its caller until the request
 * ends. For pages, the check therefore runs on a thread of its own, while the install operation
 * just answers with an error.
 */
#include <app/updater.hpp>

#include <app/app_context.hpp>
#include <platform/page_operations.hpp>

#include <http/client.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/asio.hpp>
#include <runtime/base64.hpp>
#include <runtime/ids.hpp>
#include <sodium.h>
#include <url/url.hpp>

#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

namespace velmorine::app {
namespace {

// The key and signature lines of minisign: standard base64 with its
// padding; line breaks and blanks inside are skipped.
std::optional<std::string> base64_decode(std::string_view in) {
  std::string compact;
  compact.reserve(in.size());
  for (char c : in)
    if (c != '\r' && c != '\n' && c != ' ') compact += c;
  return runtime::base64_decode(compact, runtime::Base64Padding::Required);
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    // getline splits at the line feed only. A carriage return left in place would become part of
    // the trusted comment and make its signature check fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Only an http or https URL with a host is fetched.
Result<void, std::string> check_url(const std::string& url) {
  const bool http_prefix = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  auto parsed = url::Url::parse(url);
  if (!parsed) return fail((http_prefix ? "invalid URL: " : "unsupported URL: ") + url);
  if (parsed->scheme() != "http" && parsed->scheme() != "https") return fail("unsupported URL: " + url);
  if (!parsed->host() || parsed->host()->serialized.empty()) return fail("invalid URL: " + url);
  return {};
}

// The update server's requests: a plain GET that follows no redirection,
// 30 s to connect, at most 512 MiB of answer.
http::ClientOptions update_client_options() {
  http::ClientOptions o;
  o.connect_timeout = std::chrono::seconds(30);
  o.max_redirections = 0;
  o.user_agent = std::string(kAppIdentity.internal_name) + "/" + std::string(kAppIdentity.version);
  o.max_body_bytes = 512u * 1024 * 1024;
  return o;
}

using Fetched = Result<http::Response, http::HttpFailure>;

// client and request are taken by value so that they live in the coroutine's frame. out must
// outlive the coroutine, which http_get ensures by running the context to its end first.
awaitable<void> fetch_into(http::Client client, http::Request request, std::optional<Fetched>* out) {
  out->emplace(co_await client.send(std::move(request)));
}

// The step that failed and the system's message for it, without the
// library's detail around it ("Connection refused").
std::string unreachable_text(const http::HttpFailure& failure) {
  // Prefers the system error, then the last entry in the list of causes, then the failure's own
  // text.
  std::string why = failure.os_errno != 0 ? std::strerror(failure.os_errno)
                    : failure.causes.empty() ? failure.text
                                             : failure.causes.back().text;
  return "update server unreachable: " + why;
}

}  // namespace

UpdaterSettings default_updater_settings() {
  return {std::string(kUpdateEndpointTemplate), std::string(update_public_key()), std::string(kAppIdentity.version)};
}

// With linux, x86_64 and 1.2.0, /{{target}}/{{arch}}/{{current_version}} becomes
// /linux/x86_64/1.2.0. Values are inserted as they are, and a placeholder may occur more than once
// or not at all.
std::string fill_endpoint(std::string_view templ, std::string_view target, std::string_view arch,
                          std::string_view current_version) {
  std::string s(templ);
  auto replace = [&](std::string_view what, std::string_view with) {
    // The search resumes behind the inserted text, so a value that contains its own placeholder
    // cannot loop forever.
    for (std::size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size()) s.replace(at, what.size(), with);
  };
  replace("{{target}}", target);
  replace("{{arch}}", arch);
  replace("{{current_version}}", current_version);
  return s;
}

// Base64 in two layers: the argument decodes to a text whose second line is base64 again. That
// line holds 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key.
Result<MinisignKey, std::string> parse_public_key(std::string_view base64_text) {
  auto text = base64_decode(base64_text);
  if (!text) return fail(std::string("invalid update key encoding"));
  auto lines = lines_of(*text);
  if (lines.size() < 2) return fail(std::string("invalid update key"));
  auto raw = base64_decode(lines[1]);
  if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed") return fail(std::string("invalid update key"));
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

Result<void, std::string> verify_signature(const MinisignKey& key, std::string_view message,
                                           std::string_view signature_text) {
  // Returns 1 when the library is already initialised, so repeated calls pass and only a negative
  // result is a failure.
  if (sodium_init() < 0) return fail(std::string("crypto library unavailable"));
  auto lines = lines_of(signature_text);
  if (lines.size() < 4 || lines[2].rfind("trusted comment: ", 0) != 0) return fail(std::string("invalid signature"));
  auto sig = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return fail(std::string("invalid signature"));
  // Gives a clearer error for a mismatched key; the id proves nothing by itself, the signature
  // checks below do.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return fail(std::string("the signature was made with another key"));
  auto alg = sig->substr(0, 2);
  const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 10);
  int bad;
  if (alg == "ED") {  // prehashed: the signature covers BLAKE2b-512 of the file
    unsigned char hash[64];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    bad = crypto_sign_verify_detached(signature, hash, sizeof hash, key.public_key.data());
  } else if (alg == "Ed") {
    bad = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                      message.size(), key.public_key.data());
  } else {
    return fail(std::string("unknown signature algorithm"));
  }
  if (bad != 0) return fail(std::string("signature verification failed"));
  // The trusted comment is bound to the signature by a second one.
  std::string comment = lines[2].substr(17);
  // The signed bytes are the 64 raw signature bytes and then the comment without its 17-character
  // prefix. Altering the comment, or moving it to another signature, therefore fails.
  std::string signed_comment(reinterpret_cast<const char*>(signature), 64);
  signed_comment += comment;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.public_key.data()) != 0)
    return fail(std::string("signature verification failed"));
  return {};
}

// Compares up to three numbers, not text, so 1.10.0 is newer than 1.9.3. A leading v is dropped
// and missing parts count as 0, so v1.2 equals 1.2.0. Reading stops at other characters after a
// number: 1.2.3-beta counts as 1.2.3 and is not newer than it.
bool is_newer_version(std::string_view candidate, std::string_view current) {
  auto parse = [](std::string_view v) {
    if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
    std::array<long, 3> parts{0, 0, 0};
    std::size_t i = 0;
    for (auto& p : parts) {
      long n = 0;
      bool any = false;
      while (i < v.size() && v[i] >= '0' && v[i] <= '9') n = n * 10 + (v[i++] - '0'), any = true;
      // A part without digits, as in "1." or "1.x", makes the version unreadable, and an
      // unreadable version on either side means not newer.
      if (!any) return std::optional<std::array<long, 3>>();
      p = n;
      if (i < v.size() && v[i] == '.') ++i;
      else break;
    }
    return std::optional<std::array<long, 3>>(parts);
  };
  auto a = parse(candidate), b = parse(current);
  return a && b && *a > *b;
}

// Returns the body of a 200 answer; every other status is an error. It must not be called on a
// thread that has to stay responsive.
Result<std::string, std::string> http_get(const std::string& url) {
  if (auto checked = check_url(url); !checked) return fail(checked.error());
  // The callers wait (the page operation runs on a thread of its own), so
  // the request runs to its end on a context of this call's own.
  asio::io_context io;
  std::optional<Fetched> out;
  {
    http::Client client(update_client_options());
    asio::co_spawn(io, fetch_into(client, http::Request{.url = url}, &out), asio::detached);
    io.run();
  }
  // asio::detached drops an exception that leaves the coroutine, so a failure of that kind shows
  // up here as an empty out.
  if (!out) return fail(std::string("update server unreachable: the request did not complete"));
  if (!*out) return fail(unreachable_text(out->error()));
  if ((*out)->status != 200) return fail("update server answered " + std::to_string((*out)->status));
  return std::move((*out)->body);
}

// An empty optional means that there is nothing newer; errors are kept for a failed request or an
// unusable manifest.
Result<std::optional<UpdateInfo>, std::string> check_for_update(const UpdaterSettings& settings) {
  auto body = http_get(fill_endpoint(settings.endpoint_template, "linux", "x86_64", settings.current_version));
  if (!body) return fail(body.error());
  auto m = json::parse(*body);
  // A member of another type counts as absent.
  auto text = [&m](const char* key) -> std::optional<std::string> {
    // When the JSON does not parse, each member counts as absent, so the missing version reports
    // the invalid manifest.
    const std::string* v = m ? m->find_string(key) : nullptr;
    return v ? std::optional<std::string>(*v) : std::nullopt;
  };
  auto version = text("version");
  if (!version) return fail(std::string("invalid update manifest"));
  UpdateInfo info;
  info.version = std::move(*version);
  // Decided before url and signature are looked at, so a manifest offering nothing newer may lack
  // both.
  if (!is_newer_version(info.version, settings.current_version)) return std::optional<UpdateInfo>();
  info.url = text("url").value_or("");
  info.signature = text("signature").value_or("");
  info.notes = text("notes").value_or("");
  if (info.url.empty() || info.signature.empty()) return fail(std::string("invalid update manifest"));
  return std::optional<UpdateInfo>(std::move(info));
}

Result<std::string, std::string> download_update(const UpdaterSettings& settings, const UpdateInfo& info) {
  // Parsed before the request, so an unusable key costs no download.
  auto key = parse_public_key(settings.public_key);
  if (!key) return fail(key.error());
  auto bytes = http_get(info.url);
  if (!bytes) return fail(bytes.error());
  // The bytes leave this function only past this check.
  auto verified = verify_signature(*key, *bytes, info.signature);
  if (!verified) return fail(verified.error());
  return bytes;
}

void install_updater_operations(platform::PageOperations& operations, UpdaterSettings settings) {
  using Handlers = platform::ApplicationPageHandlers;
  // The handler and the thread each hold their own copy of settings, so neither depends on the
  // installing caller's variables.
  operations.add(&Handlers::updater_check, [settings](std::string_view, const std::string&, const std::string&,
                                                      std::unique_ptr<platform::Reply> reply) {
    // Network work stays off the event-loop thread.
    std::thread([settings, reply = std::move(reply)]() mutable {
      auto r = check_for_update(settings);
      std::string out;
      if (!r) {
        // Error texts can contain bytes from outside, and JSON text must be valid UTF-8.
        json::append_string(out, runtime::utf8_lossy(r.error()));
        return reply->error(std::move(out));
      }
      // The answer looks like {"available":true,"version":"1.3.0"}, or has false and null when
      // there is nothing newer.
      out = std::string("{\"available\":") + (r->has_value() ? "true" : "false") + ",\"version\":";
      if (*r) {
        json::append_string(out, runtime::utf8_lossy((*r)->version));
      } else {
        out += "null";
      }
      reply->json(out + "}");
    }).detach();
  });
  operations.add(&Handlers::updater_download_and_install, [](std::string_view, const std::string&, const std::string&,
                                                             std::unique_ptr<platform::Reply> reply) {
    // A portable copy is never replaced in place.
    reply->error("\"This portable version does not install updates\"");
  });
}

}  // namespace velmorine::app
