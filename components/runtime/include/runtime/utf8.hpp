// The one UTF-8 encoder of the tree.
#pragma once

#include <string>

namespace velmorine::runtime {

// Appends the code point's UTF-8 bytes: one to four, by its size. The caller
// decides what a surrogate or a value past U+10FFFF becomes; such values are
// encoded by the same rule, not checked here.
void append_utf8(std::string& out, char32_t cp);

}  // namespace velmorine::runtime
