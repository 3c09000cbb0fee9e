/*
 * Converts between bytes and Z85 text, four bytes to five characters, each group read as one
 * big-endian number written in base 85. Sizes that are not whole groups are refused, and empty
 * input gives an empty result.
 */
#include <runtime/ids.hpp>

#include <array>

namespace velmorine::runtime {

namespace {
constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Every byte outside the alphabet maps to -1, which z85_decode takes as a refusal.
constexpr std::array<int, 256> decode_table() {
  std::array<int, 256> t{};
  for (auto& v : t) v = -1;
  for (std::size_t i = 0; i < kZ85Alphabet.size(); ++i) t[static_cast<unsigned char>(kZ85Alphabet[i])] = static_cast<int>(i);
  return t;
}
constexpr auto kDecode = decode_table();
}  // namespace

std::optional<std::string> z85_encode(std::span<const unsigned char> bytes) {
  if (bytes.size() % 4) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                      (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Remainders come out lowest digit first, so the group is filled from its end: the value 85
    // gives "00010".
    for (int k = 4; k >= 0; --k) {
      group[k] = kZ85Alphabet[v % 85];
      v /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::optional<std::vector<unsigned char>> z85_decode(std::string_view text) {
  if (text.size() % 5) return std::nullopt;
  std::vector<unsigned char> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      int d = kDecode[static_cast<unsigned char>(text[i + k])];
      if (d < 0) return std::nullopt;
      v = v * 85 + static_cast<std::uint64_t>(d);
    }
    // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold, so v is 64 bits wide and
    // "#####" is refused here.
    if (v > 0xffffffffu) return std::nullopt;
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
  }
  return out;
}

}  // namespace velmorine::runtime
