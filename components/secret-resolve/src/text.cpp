/*
 * Trims Unicode white space from byte strings and checks them for UTF-8. Both trims move over
 * whole characters, using decode_at, and stop at the first one that is not white space or does not
 * decode. They return views into the caller's bytes, which must outlive the result.
 */
#include "text.hpp"

#include <runtime/ids.hpp>
#include <cstddef>
#include <cstdint>

namespace velmorine::secret_resolve::detail {

namespace {

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the well-formed sequence at `at`; returns its length, 0 when the
// bytes there are not well-formed UTF-8.
std::size_t decode_at(std::string_view s, std::size_t at, char32_t& out) {
  // char may be signed, so bytes are made unsigned before they are compared and masked.
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t b0 = byte(at);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return 0;
  if (at + len > s.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    std::uint8_t b = byte(at + i);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the Unicode range. The bytes C0 A0 would
  // decode to 0x20, a space, but that is below the two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) { return runtime::valid_utf8(bytes); }

std::string_view trim_start(std::string_view text) {
  std::size_t i = 0;
  char32_t cp;
  while (i < text.size()) {
    std::size_t n = decode_at(text, i, cp);
    if (n == 0 || !is_white_space(cp)) break;
    i += n;
  }
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Step back to the start of the last sequence (at most four bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    char32_t cp;
    std::size_t n = decode_at(text, start, cp);
    // The decoded length must cover exactly the bytes stepped over. For 'a' followed by a stray
    // 0x85 it is 1 against 2, so trimming stops and the byte stays.
    if (n != end - start || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace velmorine::secret_resolve::detail
