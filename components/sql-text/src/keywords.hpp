// Keyword recognition shared by the statement commands.
#pragma once

#include <string_view>

namespace velmorine::sql_text::detail {

// The keyword a word spells (upper case, pointing into a static table), or
// empty when it spells none.
std::string_view lookup_keyword(std::string_view word);

}  // namespace velmorine::sql_text::detail
