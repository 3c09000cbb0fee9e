/*
 * Turns bytes into base64 text and back. Encoding gives the whole three-byte groups to the block
 * encoder, which moves the output pointer itself, and pads the remainder here; the URL form is
 * then made from the finished standard text. Decoding reads the standard alphabet only. It settles
 * the padding first, then the symbols, then the length, and builds bytes last, so the error
 * reported is the first one met in that order.
 */
#include <runtime/base64.hpp>

#include "base64_blocks.hpp"

#include <array>

namespace velmorine::runtime {
namespace {

using base64_blocks::kAlphabet;
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverse of the alphabet, with -1 for every byte outside it, so '=' and '-' are refused as
// symbols.
constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> values{};
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}
constexpr auto kValues = make_values();

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The caller must provide room for the whole padded text, since no bound is checked here. Returns
// the position just past the last character written.
char* base64_encode_into(char* out, std::span<const std::uint8_t> data) {
  const std::size_t size = data.size();
  // Whole groups go by the fastest path this processor has; the one or two
  // bytes left over are padded here.
  const std::size_t i = base64_blocks::encode(base64_blocks::fastest(), out, data.data(), size);
  // One byte gives two symbols: 0x4D makes v 0x4D0000, the indexes 19 and 16, and the text "TQ==".
  if (size - i == 1) {
    const std::uint32_t v = std::uint32_t(data[i]) << 16;
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = '=';
    *out++ = '=';
  } else if (size - i == 2) {
    const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8);
    *out++ = kAlphabet[v >> 18];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = '=';
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out(base64_encoded_size(bytes.size()), '\0');
  base64_encode_into(out.data(), as_bytes(bytes));
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  // The two alphabets differ only in their last two places, so the rest of the text can stay.
  for (char& c : out) {
    if (c == '+') c = kUrlAlphabet[62];
    else if (c == '/') c = kUrlAlphabet[63];
  }
  return out;
}

Result<std::string, Base64Error> base64_decode_checked(std::string_view text, Base64Padding padding) {
  using Kind = Base64Error::Kind;
  auto at = [&](Kind kind, std::size_t offset) {
    return fail(Base64Error{kind, offset, static_cast<unsigned char>(offset < text.size() ? text[offset] : '\0')});
  };
  std::size_t data = text.size();
  if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
    const bool only_padding_follows = text.find_first_not_of('=', eq) == std::string_view::npos;
    if (padding == Base64Padding::Forbidden) {
      // A '=' inside the text is a character outside the alphabet.
      if (only_padding_follows) return at(Kind::Padding, eq);
    } else {
      if (!only_padding_follows) return at(Kind::Padding, eq);
      data = eq;
      const std::size_t pads = text.size() - eq;
      // Padding that is present must be complete even where it is not required: "TQ==" passes,
      // "TQ=" does not.
      if (pads > 2 || text.size() % 4 != 0) return at(Kind::Padding, eq);
    }
  }
  for (std::size_t i = 0; i < data; ++i)
    if (kValues[static_cast<unsigned char>(text[i])] < 0) return at(Kind::Symbol, i);
  // A single symbol left after whole groups carries six bits, too few for a byte.
  if (data % 4 == 1) return at(Kind::Length, text.size());
  if (padding == Base64Padding::Required && text.size() % 4 != 0) return at(Kind::Padding, data);

  std::string out;
  // The extra two cover the bytes of a last, partial group.
  out.reserve(data / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  // Bits already written stay in the buffer and drop off its top; only the low `bits` still count.
  // "TR==" yields 0x4D and leaves the four bits 0001, so it is refused. With no symbols `bits`
  // stays 0 and the check after the loop passes.
  for (std::size_t i = 0; i < data; ++i) {
    buffer = (buffer << 6) | static_cast<std::uint32_t>(kValues[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // What is left over must be zero bits, or two texts would mean one value.
  if ((buffer & ((1u << bits) - 1)) != 0) return at(Kind::LastSymbol, data - 1);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text, Base64Padding padding) {
  auto decoded = base64_decode_checked(text, padding);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace velmorine::runtime
