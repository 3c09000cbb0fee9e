/*
 * Turns the bytes of a collated text column into UTF-8. decode_collated unpacks the collation and
 * settles UTF-8 and pure ASCII itself; other text gets a code page from the sort order, or from
 * the locale when the sort order is zero, and goes through iconv. Bytes iconv can't decode are
 * replaced, and no failure is reported to the caller.
 */
#include "codepage.hpp"

#include <runtime/ids.hpp>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace velmorine::tds {
namespace {

// Windows collations name a locale; the locale's ANSI code page decodes.
unsigned code_page_of_locale(std::uint32_t lcid) {
  // The low 10 bits are the primary language and the next 6 the sublanguage: 0x0804 splits into
  // 0x04 and 2, giving page 936, while 0x0404 has sublanguage 1 and gives 950.
  switch (lcid & 0x3FF) {
    case 0x04: {
      const unsigned sub = (lcid >> 10) & 0x3F;
      return sub == 2 || sub == 4 ? 936 : 950;  // mainland China and Singapore use the simplified page
    }
    case 0x11: return 932;
    case 0x12: return 949;
    case 0x1E: return 874;
    case 0x2A: return 1258;
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24: return 1250;
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x44: return 1251;
    case 0x08: return 1253;
    case 0x1F: case 0x2C: return 1254;
    case 0x0D: return 1255;
    case 0x01: case 0x20: case 0x29: return 1256;
    case 0x25: case 0x26: case 0x27: return 1257;
    default: return 1252;
  }
}

// The older SQL collations name a sort order instead.
unsigned code_page_of_sort(std::uint8_t sort) {
  if (sort >= 30 && sort <= 34) return 437;
  if (sort >= 40 && sort <= 49) return 850;
  if (sort >= 80 && sort <= 96) return 1250;
  if (sort >= 104 && sort <= 108) return 1251;
  if (sort >= 112 && sort <= 124) return 1253;
  if (sort >= 128 && sort <= 130) return 1254;
  if (sort >= 136 && sort <= 138) return 1255;
  if (sort >= 144 && sort <= 146) return 1256;
  if (sort >= 152 && sort <= 160) return 1257;
  return 1252;
}

std::string through_iconv(std::span<const std::uint8_t> bytes, unsigned code_page) {
  const std::string name = "CP" + std::to_string(code_page);
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return runtime::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  std::string out;
  out.resize(bytes.size() * 4 + 16);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  std::size_t in_left = bytes.size();
  char* o = out.data();
  std::size_t o_left = out.size();
  while (in_left > 0) {
    // On failure iconv has already advanced in and o past everything it converted, so in points at
    // the offending byte. An input 41 xx 42 with xx undefined ends as A, U+FFFD, B.
    if (iconv(cd, &in, &in_left, &o, &o_left) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) break;  // cannot happen: four bytes per input byte is enough
    // An undefined or cut-off byte becomes U+FFFD and decoding goes on.
    if (o_left < 3) break;
    std::memcpy(o, "\xEF\xBF\xBD", 3);
    o += 3;
    o_left -= 3;
    ++in;
    --in_left;
  }
  iconv_close(cd);
  out.resize(out.size() - o_left);
  return out;
}

}  // namespace

std::string decode_collated(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 5>& c) {
  // Little-endian: 04 08 00 00 00 gives info 0x0804 and sort order 0, so the locale decides and
  // the page is 936.
  const std::uint32_t info = c[0] | (c[1] << 8) | (c[2] << 16) | (static_cast<std::uint32_t>(c[3]) << 24);
  const bool utf8 = (info >> 26) & 1;
  if (utf8) return runtime::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const unsigned cp = c[4] != 0 ? code_page_of_sort(c[4]) : code_page_of_locale(info & 0xFFFFF);
  bool ascii = true;
  for (auto b : bytes) ascii = ascii && b < 0x80;
  // Bytes below 0x80 are taken as the same in every page, so plain ASCII, and an empty text, skip
  // iconv.
  if (ascii) return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return through_iconv(bytes, cp);
}

}  // namespace velmorine::tds
