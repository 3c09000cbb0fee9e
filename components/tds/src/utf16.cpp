/*
 * Converts texts between UTF-8 and UTF-16LE and supplies the two Reader methods that read counted
 * texts. Ill-formed input does not stop a conversion: U+FFFD takes its place and decoding resumes
 * close behind it.
 */
#include "wire.hpp"
#include <runtime/utf8.hpp>

namespace velmorine::tds {
namespace {

void put_utf16(std::string& out, std::uint32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

constexpr std::uint32_t replacement = 0xFFFD;

}  // namespace

std::string utf16le_from_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = replacement;
    // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      n = 1;
    } else {
      // Keeps the lead byte's payload: for n = 3 the mask is 0x7F >> 3 = 0x0F.
      cp = n == 1 ? c : (c & (0x7F >> n));
      bool good = true;
      for (std::size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) good = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      // The smallest code point that needs n bytes, which rejects overlong forms. C0 80 decodes to
      // 0, below 0x80, so C0 is replaced alone and 80 is then looked at by itself: two U+FFFD.
      const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (!good || cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = replacement;
        n = 1;
      }
    }
    i += n;
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and DE00.
      cp -= 0x10000;
      put_utf16(out, 0xD800 | (cp >> 10));
      put_utf16(out, 0xDC00 | (cp & 0x3FF));
    } else {
      put_utf16(out, cp);
    }
  }
  return out;
}

std::string utf8_from_utf16le(std::span<const std::uint8_t> b) {
  std::string out;
  out.reserve(b.size());
  std::size_t i = 0;
  while (i + 1 < b.size()) {
    std::uint32_t u = b[i] | (b[i + 1] << 8);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < b.size()) {
        std::uint32_t l = b[i] | (b[i + 1] << 8);
        // When no low surrogate follows, `i` stays put, so that unit is decoded in its own right
        // on the next round.
        if (l >= 0xDC00 && l <= 0xDFFF) {
          i += 2;
          runtime::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00));
          continue;
        }
      }
      runtime::append_utf8(out, replacement);
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      runtime::append_utf8(out, replacement);
    } else {
      runtime::append_utf8(out, u);
    }
  }
  // An odd byte at the end is half a code unit.
  if (i < b.size()) runtime::append_utf8(out, replacement);
  return out;
}

std::string Reader::b_varchar() {
  const std::size_t n = u8();
  // The count is in code units of two bytes. If fewer bytes remain, take() yields nothing and the
  // text is empty.
  return utf8_from_utf16le(take(n * 2));
}

std::string Reader::us_varchar() {
  const std::size_t n = u16();
  return utf8_from_utf16le(take(n * 2));
}

}  // namespace velmorine::tds
