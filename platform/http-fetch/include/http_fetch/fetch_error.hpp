// The failures of the pages' HTTP client. Each reaches the page as the
// rejection text of the call that failed, so the texts are written for a
// person reading them in a message box.
#pragma once

#include <string>

namespace velmorine::http_fetch {

enum class FetchErrorKind {
  InvalidArguments,   // the argument object is not what the operation reads
  ScopeRefused,       // not an http or https URL
  InvalidUrl,         // an http(s) URL that does not parse
  UnsupportedMethod,
  InvalidHeaderName,
  InvalidHeaderValue,
  InvalidBody,        // the body is not base64 text
  BodyNotAllowed,     // GET and HEAD carry no body
  TooManyRequests,    // the bound on open requests is reached
  UnknownRid,
  AlreadySent,
  NoResponseYet,      // reading a body before the response arrived
  ReadPending,        // a second read while one is waiting
  Cancelled,
  Transport,          // libcurl's description of what went wrong
  ShutDown,
};

struct FetchError {
  FetchErrorKind kind;
  std::string detail;  // the URL, method, header name, resource id or transport text

  std::string message() const;
};

}  // namespace velmorine::http_fetch
