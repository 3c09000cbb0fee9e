// The SQL formatter: lays out any text, valid SQL or not, with fixed
// settings (two-space indentation, upper-case reserved words, one empty line
// between statements, parenthesised blocks of up to 50 characters kept on
// one line, each list argument on its own line).
#pragma once

#include <string>
#include <string_view>

#include "lexer_core.hpp"

namespace velmorine::sql_text::detail {

struct FormatSettings {
  // Every line break of the layout becomes one blank; the breaks after ";"
  // stay, and so does the break that ends a line comment (joining the next
  // line onto it would comment out code).
  bool single_line = false;
};

std::string format_sql(const LexTraits& traits, std::string_view sql, FormatSettings settings);

}  // namespace velmorine::sql_text::detail
