// Trimming ASCII blanks off the ends of a view. The set of characters is the
// caller's: protocols differ (HTTP field values drop only spaces and tabs).
//
//   runtime::trim("  a b \n")                   // "a b"
//   runtime::trim(" \ta\r", runtime::kSpaceTab)  // "a\r"
#pragma once

#include <string_view>

namespace velmorine::runtime {

// What isspace() takes in the C locale.
inline constexpr std::string_view kAsciiWhitespace = " \t\n\v\f\r";
// The four of JSON and of most line-based texts.
inline constexpr std::string_view kSpaceTabLineBreaks = " \t\r\n";
inline constexpr std::string_view kSpaceTab = " \t";

constexpr std::string_view trim_start(std::string_view text, std::string_view blanks = kAsciiWhitespace) {
  const auto first = text.find_first_not_of(blanks);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

constexpr std::string_view trim_end(std::string_view text, std::string_view blanks = kAsciiWhitespace) {
  const auto last = text.find_last_not_of(blanks);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

constexpr std::string_view trim(std::string_view text, std::string_view blanks = kAsciiWhitespace) {
  return trim_end(trim_start(text, blanks), blanks);
}

}  // namespace velmorine::runtime
