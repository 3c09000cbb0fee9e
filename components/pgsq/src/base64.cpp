/*
 * Converts bytes to padded Base64 text and back, three bytes to four characters at a time. Both
 * directions pack a group into one 24-bit number and cut it up again by shifts. The encoder
 * accepts any bytes, while the decoder returns nothing at the first group that breaks a rule.
 */
#include "base64.hpp"

#include <cstdint>

namespace velmorine::pgsq {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' also gives -1, so padding anywhere but at the end of the last group makes the decoder refuse
// the text.
int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to an unsigned byte keep a char of 0x80 or above from being sign-extended over its
    // neighbours' bits.
    std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = std::uint8_t(bytes[i]) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    if (last && text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    int v[4];
    for (int k = 0; k < 4 - pad; ++k) {
      v[k] = value_of(text[i + k]);
      if (v[k] < 0) return std::nullopt;
    }
    std::uint32_t n = (v[0] << 18) | (v[1] << 12);
    if (pad == 2) {
      // Two characters carry 12 bits for one byte, so the low four must be zero: "QQ==" is 16, 16
      // and gives 0x41, while "QR==" (16, 17) is refused.
      if (v[1] & 15) return std::nullopt;  // non-canonical trailing bits
      out += static_cast<char>(n >> 16);
    } else if (pad == 1) {
      n |= v[2] << 6;
      // Here 18 bits carry two bytes, which leaves two spare bits.
      if (v[2] & 3) return std::nullopt;
      out += static_cast<char>(n >> 16);
      out += static_cast<char>((n >> 8) & 255);
    } else {
      n |= (v[2] << 6) | v[3];
      out += static_cast<char>(n >> 16);
      out += static_cast<char>((n >> 8) & 255);
      out += static_cast<char>(n & 255);
    }
  }
  return out;
}

}  // namespace velmorine::pgsq
