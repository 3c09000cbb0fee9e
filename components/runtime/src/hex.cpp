/*
 * Writes bytes as hex digits and reads them back; both hex_encode forms end in append_hex, which
 * adds to the text already in the caller's string.
 */
#include <runtime/hex.hpp>

namespace velmorine::runtime {

void append_hex(std::string& out, std::string_view bytes, HexCase letters) {
  out.reserve(out.size() + bytes.size() * 2);
  for (char c : bytes) append_hex_byte(out, static_cast<unsigned char>(c), letters);
}

std::string hex_encode(std::string_view bytes, HexCase letters) {
  std::string out;
  append_hex(out, bytes, letters);
  return out;
}

std::string hex_encode(std::span<const unsigned char> bytes, HexCase letters) {
  return hex_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), letters);
}

// An odd length or one bad digit refuses the whole text, while empty text gives an empty string.
// "4a" becomes 4 * 16 + 10 = 74.
std::optional<std::string> hex_decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = hex_value(text[i]), low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

}  // namespace velmorine::runtime
