/*
 * Turns a failure's kind and detail into the one sentence the page gets as its rejection, with
 * detail filling the slot that the kind's wording leaves for it.
 */
#include <http_fetch/fetch_error.hpp>

namespace velmorine::http_fetch {

std::string FetchError::message() const {
  switch (kind) {
    case FetchErrorKind::InvalidArguments: return detail;
    case FetchErrorKind::ScopeRefused: return "url not allowed on the configured scope: " + detail;
    case FetchErrorKind::InvalidUrl: return "invalid URL: " + detail;
    case FetchErrorKind::UnsupportedMethod: return "unsupported HTTP method: " + detail;
    case FetchErrorKind::InvalidHeaderName: return "invalid HTTP header name: " + detail;
    // For this kind detail holds the header's name, so the refused value itself, which may be a
    // credential, stays out of the text.
    case FetchErrorKind::InvalidHeaderValue: return "invalid value of HTTP header " + detail;
    case FetchErrorKind::InvalidBody: return "the request body is not valid base64 text";
    case FetchErrorKind::BodyNotAllowed: return "a " + detail + " request cannot have a body";
    case FetchErrorKind::TooManyRequests: return "too many open HTTP requests (at most " + detail + ")";
    case FetchErrorKind::UnknownRid: return "unknown HTTP request resource id: " + detail;
    case FetchErrorKind::AlreadySent: return "HTTP request " + detail + " was already sent";
    case FetchErrorKind::NoResponseYet: return "HTTP request " + detail + " has no response yet";
    case FetchErrorKind::ReadPending: return "a read of the body of HTTP request " + detail + " is already waiting";
    case FetchErrorKind::Cancelled: return "Request cancelled";
    case FetchErrorKind::Transport: return detail;
    case FetchErrorKind::ShutDown: return "the HTTP client has shut down";
  }
  // The switch has no default, so compilers can warn when a new kind lacks a case; only a value
  // outside the enumerators gets here.
  return detail;
}

}  // namespace velmorine::http_fetch
