// The state machine of the basic URL parser (no base URL). Internal: the Url
// class reaches it through parse() and its pathname setter.
#pragma once

#include <url/url.hpp>

#include <string>

namespace velmorine::url {

class UrlParser {
 public:
  // `input` has had leading/trailing C0 controls and spaces trimmed (for a
  // whole URL) and ASCII tabs and newlines removed.
  static Result<Url, UrlError> parse(std::u32string input);

  // The path start state with a state override, for the pathname setter.
  static void parse_path_with_override(Url& url, std::u32string input);

  static bool is_single_dot_segment(std::u32string_view s);
  static bool is_double_dot_segment(std::u32string_view s);
};

}  // namespace velmorine::url
