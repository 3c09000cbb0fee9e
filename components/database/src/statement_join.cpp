/*
 * Joins statements into one text, each closed by a semicolon, and trims Unicode white space from
 * UTF-8 text. Trimming decodes one code point at a time from the edge inwards and stops at the
 * first that is broken or not white space. The trimmed views point into the caller's text, which
 * must outlive them.
 */
#include <database/statement_join.hpp>

#include <string_view>

namespace velmorine::database {

namespace {

bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that ends at `end` and where it starts; a broken sequence
// reads as one byte that is not white space.
std::pair<char32_t, std::size_t> code_point_before(std::string_view s, std::size_t end) {
  // `end` must be above zero, or this wraps. For U+3000 (E3 80 80) the loop steps back two bytes
  // to E3, whose length of 3 matches.
  std::size_t at = end - 1;
  while (at > 0 && end - at < 4 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  const auto lead = static_cast<unsigned char>(s[at]);
  const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (n != end - at) return {0xFFFD, end - 1};
  char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  return {cp, at};
}

// The code point that starts at `at` and its length, the same way.
std::pair<char32_t, std::size_t> code_point_at(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  if (lead < 0x80) return {lead, 1};
  const std::size_t n = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // A sequence cut off by the end of the text is caught before its bytes are read.
  if (n == 0 || at + n > s.size()) return {0xFFFD, 1};
  char32_t cp = lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[at + i]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, n};
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  text = trim_trailing_unicode_space(text);
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [cp, n] = code_point_at(text, begin);
    if (!white_space(cp)) break;
    begin += n;
  }
  return text.substr(begin);
}

std::string_view trim_trailing_unicode_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    auto [cp, at] = code_point_before(text, end);
    if (!white_space(cp)) break;
    end = at;
  }
  return text.substr(0, end);
}

std::string join_terminated_statements(const std::vector<std::string>& sqls) {
  std::string out;
  for (std::size_t i = 0; i < sqls.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += sqls[i];
    // Only the check uses the trimmed view; the statement goes out whole. "SELECT 1" and "SELECT
    // 2; " give "SELECT 1;\nSELECT 2; ", and an empty statement gives a lone ";".
    const std::string_view body = trim_trailing_unicode_space(sqls[i]);
    if (body.empty() || body.back() != ';') out.push_back(';');
  }
  return out;
}

}  // namespace velmorine::database
