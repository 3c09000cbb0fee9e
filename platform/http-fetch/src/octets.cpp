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
    out += static_cast<char>(((b & 0x1F) << 6) | (next & 0x3F));
    ++i;
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned buffer = 0;
  int bits = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    char c = text[i];
    unsigned v;
    if (c >= 'A' && c <= 'Z') v = static_cast<unsigned>(c - 'A');
    else if (c >= 'a' && c <= 'z') v = static_cast<unsigned>(c - 'a' + 26);
    else if (c >= '0' && c <= '9') v = static_cast<unsigned>(c - '0' + 52);
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else return std::nullopt;
    buffer = (buffer << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  std::size_t data_chars = i;
  for (; i < text.size(); ++i)
    if (text[i] != '=') return std::nullopt;
  if (data_chars % 4 == 1) return std::nullopt;  // no length leaves one character over
  std::size_t padding = text.size() - data_chars;
  if (padding != 0 && (padding > 2 || text.size() % 4 != 0)) return std::nullopt;
  return out;
}

}  // namespace velmorine::http_fetch
