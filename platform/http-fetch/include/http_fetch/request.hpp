// What a page asks for and what it gets back, in the engine's own terms.
// Header names and values are bytes as they travel on the wire (values may
// hold Latin-1 octets); the page operations translate them to and from JSON.
#pragma once

#include <http_fetch/fetch_error.hpp>
#include <runtime/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorine::http_fetch {

using Rid = std::uint64_t;
using Header = std::pair<std::string, std::string>;

// Redirects followed when the page does not say: the limit browsers use.
inline constexpr long kDefaultMaxRedirections = 20;

struct RequestSpec {
  std::string method;                 // upper case, one of the supported methods
  std::string url;                    // http or https
  std::vector<Header> headers;        // in the page's order
  std::optional<std::string> body;    // decoded bytes
  std::optional<long> connect_timeout_ms;
  // 0: a redirect is the response. A request that carries a credential
  // header (Authorization, Cookie, an API key or token) never follows one to
  // another origin: that redirect is the response, with an empty body.
  long max_redirections = kDefaultMaxRedirections;
};

struct ResponseHead {
  long status = 0;
  std::string status_text;            // the server's reason phrase; empty over HTTP/2
  std::string url;                    // after redirects
  std::vector<Header> headers;
};

struct BodyChunk {
  std::string data;
  bool finished = false;              // no more data follows; the request is freed
};

// Checks a request before anything is sent: the URL against the pages' scope
// (any http or https address), the method, the header names and values.
// Normalises the method to upper case and drops the headers that framing and
// connection management own (a page cannot set them, as in a browser).
Result<RequestSpec, FetchError> validate_request(RequestSpec spec);

}  // namespace velmorine::http_fetch
