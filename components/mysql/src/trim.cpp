/*
 * Strips trailing white space and then trailing semicolons from a statement when the flag is set,
 * reading the UTF-8 text backwards one code point at a time, and returns the text unchanged
 * otherwise.
 */
#include <mysql/trim.hpp>

#include <cstdint>

namespace velmorine::mysql {
namespace {

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The code point that ends at `end` (exclusive) and where it starts; a broken
// sequence counts as one byte that is not white space.
char32_t last_code_point(const std::string& s, std::size_t end, std::size_t& start) {
  std::size_t i = end - 1;
  unsigned char c = static_cast<unsigned char>(s[i]);
  start = i;
  if (c < 0x80) return c;
  std::size_t k = i;
  int continuation = 0;
  while (k > 0 && continuation < 3 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k, ++continuation;
  unsigned char lead = static_cast<unsigned char>(s[k]);
  int need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  // The lead byte must announce exactly the continuation bytes that were passed. E3 80 80 needs 2
  // and has 2, so the lead keeps its low four bits (3) and the loop builds 0x3000.
  if (need != continuation) return 0xFFFFFFFF;
  char32_t cp = lead & (0x3F >> need);
  for (std::size_t j = k + 1; j <= i; ++j) cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  start = k;
  return cp;
}

}  // namespace

std::string trim_manticore_statement(bool manticore, std::string text) {
  if (!manticore) return text;
  std::size_t end = text.size();
  // White space goes first and semicolons after, once each, so "a ; " ends as "a " with its inner
  // space kept.
  while (end > 0) {
    std::size_t start;
    if (!is_white_space(last_code_point(text, end, start))) break;
    end = start;
  }
  while (end > 0 && text[end - 1] == ';') --end;
  text.resize(end);
  return text;
}

}  // namespace velmorine::mysql
