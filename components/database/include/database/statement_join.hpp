// One text made of a list of statements, for the services that take a
// transaction as one request: each statement unchanged, with ";" appended
// when, its trailing white space ignored, it is empty or does not end in ";"
// already; neighbours joined by one line feed, so a statement that ends in a
// line comment cannot swallow the next one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmorine::database {

std::string join_terminated_statements(const std::vector<std::string>& sqls);

// Unicode white space (the characters of the White_Space property, in UTF-8)
// removed from the end of the text.
std::string_view trim_trailing_unicode_space(std::string_view text);
// ... from both ends.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace velmorine::database
