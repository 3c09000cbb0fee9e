// Manticore Search refuses a statement that ends in ';'; its texts lose their
// final white space and semicolons before they are sent.
#pragma once

#include <string>

namespace velmorine::mysql {

// White space (the Unicode White_Space characters) goes from the end first,
// then the ';' run before it, so "a; ;" keeps "a; ". Without the flag the
// text is unchanged.
std::string trim_manticore_statement(bool manticore, std::string text);

}  // namespace velmorine::mysql
