// Keyword recognition shared by the statement commands.
#pragma once

#include <string>
#include <string_view>

namespace velmorine::sql_text::detail {

// Upper-cases ASCII letters; other bytes are kept.
std::string ascii_upper(std::string_view word);
bool iequals(std::string_view a, std::string_view b);

// The keyword a word spells (upper case, pointing into a static table), or
// empty when it spells none.
std::string_view lookup_keyword(std::string_view word);

}  // namespace velmorine::sql_text::detail
