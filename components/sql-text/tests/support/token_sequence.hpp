// Test helper: the code of a text as comparable token texts, statement by
// statement (words upper-cased, blanks and comments left out).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lexer_core.hpp"

namespace velmorine::sql_text::testing {

using Statements = std::vector<std::vector<std::string>>;

// Empty statements (only whitespace between semicolons) are skipped.
Statements code_statements(const detail::LexTraits& traits, std::string_view sql);

// All code tokens in order, semicolons included.
std::vector<std::string> code_sequence(const detail::LexTraits& traits, std::string_view sql);

}  // namespace velmorine::sql_text::testing
