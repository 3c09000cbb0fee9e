// What the engines on this client share around one exchange: the text of a
// reply body by its charset, and the failures an engine reports itself in
// the client's own terms (a request it refuses to build, a reply body that
// does not decode), so describe_http_error renders them like the client's.
#pragma once

#include <http/client.hpp>
#include <http/error.hpp>

#include <optional>
#include <string>

namespace velmorine::http {

// The body decoded by the charset of its Content-Type (UTF-8 unless it names
// ISO-8859-1 or US-ASCII); bytes that do not decode become U+FFFD.
std::string body_text(const Response& reply);

// Kind "builder": the request was not sent.
HttpFailure builder_failure(std::string text);
// Kind "decode" (the reply body is not the record the engine expected):
// `decode_failure` of error.hpp.

// A header value holding a control character other than the tab (or DEL)
// would split into a header line of its own on the wire; such a request is
// refused before anything is sent.
std::optional<HttpFailure> header_value_failure(const Request& request);

}  // namespace velmorine::http
