// UTF-8 helpers for outside text: every byte sequence that is not UTF-8 reads
// as U+FFFD, one per maximal ill-formed subpart, as the Encoding Standard's
// decoder does, so no input is ever rejected or read past its end.
#pragma once

#include <string>
#include <string_view>

#include <runtime/ascii_case.hpp>
#include <runtime/hex.hpp>

namespace velmorine::url::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

void append_utf8(std::string& out, char32_t cp);
std::u32string decode_utf8_lossy(std::string_view bytes);
std::string to_utf8(std::u32string_view cps);

// The bytes as a well-formed UTF-8 text (ill-formed parts become U+FFFD).
std::string utf8_scalar_text(std::string_view bytes);

inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// The code point versions of the runtime's byte helpers.
inline bool is_ascii_hex(char32_t c) { return c < 0x80 && runtime::hex_value(static_cast<char>(c)) >= 0; }
inline char32_t ascii_lower(char32_t c) { return c < 0x80 ? static_cast<char32_t>(runtime::ascii_lower(static_cast<char>(c))) : c; }

}  // namespace velmorine::url::detail
