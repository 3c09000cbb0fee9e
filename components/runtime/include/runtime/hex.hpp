// The one hex digit table of the tree: bytes as hex text and back.
//
//   runtime::hex_encode("\x01\xAB")                     // "01ab"
//   runtime::hex_encode(bytes, runtime::HexCase::Upper) // "01AB"
//   runtime::append_hex_byte(out, 0x7f)                 // appends "7f"
//   runtime::hex_value('B')                             // 11; -1 for a non-digit
//   runtime::hex_decode("01Ab")                         // "\x01\xAB"; nullopt for odd lengths or non-digits
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmorine::runtime {

enum class HexCase { Lower, Upper };

// The digit of a value below 16.
constexpr char hex_digit(unsigned value, HexCase letters = HexCase::Lower) {
  return (letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF")[value & 15];
}

// The value of a digit of either case; -1 for any other character.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits, the high one first.
inline void append_hex_byte(std::string& out, unsigned char byte, HexCase letters = HexCase::Lower) {
  out.push_back(hex_digit(byte >> 4, letters));
  out.push_back(hex_digit(byte, letters));
}

void append_hex(std::string& out, std::string_view bytes, HexCase letters = HexCase::Lower);
std::string hex_encode(std::string_view bytes, HexCase letters = HexCase::Lower);
std::string hex_encode(std::span<const unsigned char> bytes, HexCase letters = HexCase::Lower);

// Two digits (of either case) a byte, nothing else: an odd length or any
// other character gives nullopt.
std::optional<std::string> hex_decode(std::string_view text);

}  // namespace velmorine::runtime
