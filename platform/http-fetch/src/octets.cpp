/*
 * Converts header bytes between one octet per character and UTF-8, where octets from 0x80 up take
 * two bytes.
 */
#include "octets.hpp"

namespace velmorine::http_fetch {

std::string octets_to_utf8(std::string_view octets) {
  std::string out;
  out.reserve(octets.size());
  for (char c : octets) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // 0xE9 becomes C3 A9: the top two bits go into the lead byte, the low six into the second.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::optional<std::string> utf8_to_octets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += text[i];
      continue;
    }
    // Only two-byte sequences stay within U+0080..U+00FF: lead bytes C2 and C3.
    if ((b != 0xC2 && b != 0xC3) || i + 1 >= text.size()) return std::nullopt;
    auto next = static_cast<unsigned char>(text[i + 1]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // C3 A9 gives (3 << 6) | 0x29 = 0xE9; the extra increment skips the second byte.
    out += static_cast<char>(((b & 0x1F) << 6) | (next & 0x3F));
    ++i;
  }
  return out;
}

}  // namespace velmorine::http_fetch
