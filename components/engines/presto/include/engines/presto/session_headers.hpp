// The session of a Presto or Trino connection is a map of request headers
// that every statement request carries and that reply headers rewrite.
//
// List headers ("X-Trino-Session", "-Role", "-Prepared-Statement") hold
// name=value entries joined by "," with no blanks, each side written in the
// application/x-www-form-urlencoded form, so a "," or "=" inside never breaks
// the list. A reply value is visible ASCII when every byte is a tab or in
// 0x20-0x7E; the readers pass over the others.
#pragma once

#include <engines/presto/dialect.hpp>
#include <engines/presto/error.hpp>
#include <http/headers.hpp>
#include <runtime/result.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorine::engines::presto {

using SessionHeaders = http::HeaderMap;

bool visible_ascii(std::string_view text);

// The name of the text's first form-urlencoded pair; none for a text with no
// pair ("", "&&").
std::optional<std::string> first_pair_name(std::string_view text);

// Sets the header to the value; a value with a byte 0x00-0x08, 0x0A-0x1F or
// 0x7F is refused (InvalidHeaderValue) and the map is left as it was.
Result<void, StatementError> insert_session_header(SessionHeaders& headers, std::string_view name, std::string value);

// The readers of one reply header's values, in order.
std::vector<std::pair<std::string, std::string>> reply_header_pairs(const std::vector<std::string_view>& values);
std::vector<std::string> reply_header_texts(const std::vector<std::string_view>& values);
std::vector<std::string> reply_header_names(const std::vector<std::string_view>& values);

// Each name once, with its last value, after the old entries of other names.
void merge_header_pairs(SessionHeaders& headers, std::string_view target, const std::vector<std::string_view>& values);
// Drops the named entries; no entry left removes the header.
void remove_header_names(SessionHeaders& headers, std::string_view target, const std::vector<std::string>& names);

// The session changes a 2xx reply announces, all applied in one step.
void apply_reply_headers(const Dialect& dialect, SessionHeaders& headers, const http::HeaderMap& reply);

}  // namespace velmorine::engines::presto
