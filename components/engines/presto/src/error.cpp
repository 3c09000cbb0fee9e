/*
 * Builds the limit and timeout errors of a statement and gives a StatementError its two outward
 * forms: the text a user reads and the cause class callers act on. Both switch on the kind, which
 * also decides which of the other fields carry meaning. A new kind therefore needs a case in both.
 */
#include <engines/presto/error.hpp>

namespace velmorine::engines::presto {

// Only the measure goes into the text; message() puts the prefix before it, so a limit of 1000
// reads "Result too large: more than 1000 rows".
StatementError StatementError::too_many_rows(std::size_t limit) {
  return {Kind::ResultTooLarge, {}, "more than " + std::to_string(limit) + " rows", 0, 0, {}};
}

StatementError StatementError::too_many_bytes(std::size_t limit) {
  return {Kind::ResultTooLarge, {}, "more than " + std::to_string(limit) + " bytes of replies", 0, 0, {}};
}

StatementError StatementError::timed_out(std::chrono::milliseconds limit) {
  // The largest unit that divides the limit evenly is used, so nothing is rounded: 120000 gives "2
  // minutes", 90000 "90 seconds" and 1500 "1500 ms".
  const auto ms = limit.count();
  std::string span = ms % 60000 == 0 ? std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes")
                     : ms % 1000 == 0 ? std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds")
                                      : std::to_string(ms) + " ms";
  return {Kind::TimedOut, {}, std::move(span), 0, 0, {}};
}

std::string StatementError::message() const {
  switch (kind) {
    case Kind::Request: return "HTTP: " + http::describe_http_error(failure);
    case Kind::Url: return "URL error: " + text;
    case Kind::InvalidHeaderValue: return "Invalid header value: " + text;
    case Kind::Http:
      return text.empty() ? "HTTP Status: " + http::status_with_reason(status)
                          : "HTTP Status: " + http::status_with_reason(status) + ", Body: " + text;
    case Kind::RetriesExhausted:
      return "Request failed after " + std::to_string(retries) + " retries. Status: " + http::status_with_reason(status);
    // The query pointer may be null, which reads as an empty message.
    case Kind::Query: return query ? query->text() : std::string();
    case Kind::Base64: return "Base64 decode error: " + text;
    case Kind::ForeignNextUri:
      return "Refused the next page at " + text + ": it is not on the statement URL's origin";
    case Kind::ResultTooLarge: return "Result too large: " + text;
    case Kind::TimedOut: return "The statement did not finish within " + text + "; it was cancelled";
  }
  return {};
}

runtime::FailureCause StatementError::cause() const {
  using runtime::FailureCause;
  switch (kind) {
    case Kind::Request: return failure.cause();
    // Both kinds keep the HTTP status, so running out of retries is classed like the status that
    // was last recorded.
    case Kind::Http:
    case Kind::RetriesExhausted: return http::status_cause(status);
    case Kind::Query: return FailureCause::ServerRefusal;
    case Kind::Base64:
    case Kind::ForeignNextUri: return FailureCause::Protocol;
    case Kind::TimedOut: return FailureCause::Timeout;
    case Kind::Url:
    case Kind::InvalidHeaderValue:
    case Kind::ResultTooLarge: return FailureCause::Unclassified;
  }
  return FailureCause::Unclassified;
}

}  // namespace velmorine::engines::presto
