// Unicode white space and UTF-8 checks on byte strings. Texts that reach the
// resolver come from JSON and are valid UTF-8; a malformed byte is treated as
// an ordinary, non-blank character so nothing is ever lost by trimming.
#pragma once

#include <string>
#include <string_view>

namespace velmorine::secret_resolve::detail {

bool is_valid_utf8(std::string_view bytes);

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
inline std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace velmorine::secret_resolve::detail
