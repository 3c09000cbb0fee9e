#include <http_fetch/request.hpp>
#include <runtime/ascii_case.hpp>
#include <runtime/trim.hpp>

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace velmorine::http_fetch {
namespace {

constexpr std::array<std::string_view, 7> kMethods = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"};

// Headers libcurl writes itself from the body and the connection it uses; a
// page's copy of them could only contradict the real framing.
constexpr std::array<std::string_view, 10> kTransportHeaders = {
    "content-length", "transfer-encoding", "connection", "keep-alive", "upgrade",
    "te", "trailer", "host", "expect", "accept-encoding"};

bool is_token_char(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

Result<void, FetchError> check_url(const std::string& url) {
  // The scope is "http://*" and "https://*" with or without a port: the
  // scheme alone decides, so read it before asking the URL parser anything.
  auto colon = url.find(':');
  std::string scheme = runtime::ascii_lowercase(url.substr(0, colon == std::string::npos ? 0 : colon));
  if ((scheme != "http" && scheme != "https") || url.compare(colon, 3, "://") != 0)
    return fail(FetchError{FetchErrorKind::ScopeRefused, url});
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return fail(FetchError{FetchErrorKind::InvalidUrl, url});
  char* host = nullptr;
  bool has_host = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr && *host != '\0';
  curl_free(host);
  if (!has_host) return fail(FetchError{FetchErrorKind::InvalidUrl, url});
  return {};
}

}  // namespace

Result<RequestSpec, FetchError> validate_request(RequestSpec spec) {
  if (auto url = check_url(spec.url); !url) return fail(url.error());

  std::string method = runtime::ascii_uppercase(spec.method);
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end())
    return fail(FetchError{FetchErrorKind::UnsupportedMethod, spec.method});
  spec.method = method;
  if (spec.body && (method == "GET" || method == "HEAD")) return fail(FetchError{FetchErrorKind::BodyNotAllowed, method});

  std::vector<Header> kept;
  for (auto& [name, value] : spec.headers) {
    if (!is_token(name)) return fail(FetchError{FetchErrorKind::InvalidHeaderName, name});
    auto v = runtime::trim(value, runtime::kSpaceTab);
    // A line break or NUL would let a value start a header (or a request) of its own.
    if (v.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
      return fail(FetchError{FetchErrorKind::InvalidHeaderValue, name});
    auto key = runtime::ascii_lowercase(name);
    if (std::find(kTransportHeaders.begin(), kTransportHeaders.end(), key) != kTransportHeaders.end()) continue;
    kept.emplace_back(std::move(name), std::string(v));
  }
  spec.headers = std::move(kept);
  return spec;
}

}  // namespace velmorine::http_fetch
