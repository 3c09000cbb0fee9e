/*
 * Turns HTTP failures and status codes into short texts and cause categories. describe_http_error
 * reduces an HttpFailure to one line with a kind, a cause and, when known, a URL, using the lookup
 * and shortening helpers above it. It takes the last entry in the cause list as the most specific
 * one, and decode_failure fills its list in that order. No state is kept between calls.
 */
#include <http/error.hpp>

namespace velmorine::http {

// The views point at string literals, so they stay valid after the call. A code outside the table,
// such as 299, gives an empty view, which status_with_reason tests for.
std::string_view reason_phrase(std::uint16_t code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

// The three login codes must be tested first, because they also satisfy the check for 400 and
// above. So 407 gives Login, 404 and 503 give ServerRefusal, and 302 gives Unclassified.
runtime::FailureCause status_cause(std::uint16_t status) {
  if (status == 401 || status == 403 || status == 407) return runtime::FailureCause::Login;
  return status >= 400 ? runtime::FailureCause::ServerRefusal : runtime::FailureCause::Unclassified;
}

// 404 becomes "404 Not Found"; 599 has no phrase and becomes "599 <unknown status code>".
std::string status_with_reason(std::uint16_t code) {
  auto phrase = reason_phrase(code);
  return std::to_string(code) + " " + (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

namespace {

std::string_view class_name(HttpFailureClass c) {
  switch (c) {
    case HttpFailureClass::Builder: return "builder";
    case HttpFailureClass::Request: return "request";
    case HttpFailureClass::Redirect: return "redirect";
    case HttpFailureClass::Status: return "status";
    case HttpFailureClass::Body: return "body";
    case HttpFailureClass::Decode: return "decode";
    case HttpFailureClass::Other: break;
  }
  return "unknown";
}

// Cut by characters, not bytes, so a multi-byte character is never split.
std::string cut_cause(std::string text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx. Skipping them means that only the first
    // byte of a character is counted or used as a cut position.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Tested before counting, so a text of exactly 200 characters comes back whole and the cut
    // falls on the first byte of the 201st. 200 two-byte characters, 400 bytes in all, are left
    // alone.
    if (chars == 200) return text.substr(0, i) + "...";
    ++chars;
  }
  return text;
}

}  // namespace

std::string describe_http_error(const HttpFailure& f) {
  bool timeout = false, connect = false;
  // The flags are collected over the whole chain, since a timeout or connect mark may sit on any
  // cause, not just the last.
  for (const auto& c : f.causes) {
    timeout = timeout || c.timeout;
    connect = connect || c.connect;
  }
  // Timeout outranks connect, so a chain carrying both is reported as "timeout"; the
  // classification counts only when neither is set.
  const std::string_view kind = timeout ? "timeout" : connect ? "connect" : class_name(f.classification);
  std::string cause;
  // The status text is used only when the cause list is empty, and a Status failure without a
  // status value falls back to f.text.
  if (!f.causes.empty()) cause = f.causes.back().text;
  else if (f.classification == HttpFailureClass::Status && f.status) cause = status_with_reason(*f.status);
  else cause = f.text;
  // Only the cause is shortened; the URL is appended in full.
  std::string out = "kind=" + std::string(kind) + ", cause=" + cut_cause(std::move(cause));
  if (f.url) out += ", url=" + *f.url;
  return out;
}

HttpFailure decode_failure(std::string reader_message, std::optional<std::string> url) {
  HttpFailure f;
  f.classification = HttpFailureClass::Decode;
  f.text = "error decoding response body";
  // f.text is copied because it stays in use as the failure's own text. The reader's message goes
  // last, so describe_http_error shows it instead of the general sentence.
  f.causes = {HttpCause{f.text}, HttpCause{std::move(reader_message)}};
  f.url = std::move(url);
  f.classified = runtime::FailureCause::Protocol;
  return f;
}

std::string too_many_reply_bytes_text(std::size_t limit) {
  return "more than " + std::to_string(limit) + " bytes of replies";
}

}  // namespace velmorine::http
