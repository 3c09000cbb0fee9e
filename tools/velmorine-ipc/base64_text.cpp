#include "base64_text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>

namespace velmorine::ipc_runner {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12-bit group, so three bytes take two lookups;
// built by the compiler, so start-up does not pay for it.
constexpr std::array<std::array<char, 2>, 4096> kPairs = [] {
  std::array<std::array<char, 2>, 4096> t{};
  for (std::size_t v = 0; v < t.size(); ++v) t[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
  return t;
}();

// Writes the base64 of `size` bytes (a multiple of 3 unless it is the end of
// the data) to `out`, which must have room for it; returns the end.
char* put_base64(char* out, const std::uint8_t* data, std::size_t size) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t(data[i]) << 16) | (std::uint32_t(data[i + 1]) << 8) | data[i + 2];
    std::memcpy(out, kPairs[v >> 12].data(), 2);
    std::memcpy(out + 2, kPairs[v & 4095].data(), 2);
    out += 4;
  }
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

}  // namespace

Base64Text::Base64Text(std::ostream& out, std::size_t expected)
    : out_(out),
      piece_(std::clamp<std::size_t>((expected + 2) / 3 * 3, 3, kLargestPiece)),
      text_(new char[piece_ / 3 * 4]),
      capacity_(piece_ / 3 * 4) {}

void Base64Text::add(const std::uint8_t* data, std::size_t size) {
  while (carried_ > 0 && carried_ < 3 && size > 0) {
    carry_[carried_++] = *data++;
    --size;
  }
  if (carried_ == 3) {
    put(carry_, 3);
    carried_ = 0;
  }
  const std::size_t whole = size / 3 * 3;
  for (std::size_t at = 0; at < whole; at += piece_) put(data + at, std::min(piece_, whole - at));
  for (std::size_t i = whole; i < size; ++i) carry_[carried_++] = data[i];
}

void Base64Text::finish() {
  if (carried_ > 0) put(carry_, carried_);
  carried_ = 0;
  if (used_ > 0) out_.write(text_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

// Appends the text of `size` bytes (a multiple of 3, or the very end), first
// writing out what is buffered when it would not fit.
void Base64Text::put(const std::uint8_t* data, std::size_t size) {
  if (used_ + (size + 2) / 3 * 4 > capacity_) {
    out_.write(text_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
  }
  used_ = static_cast<std::size_t>(put_base64(text_.get() + used_, data, size) - text_.get());
}

}  // namespace velmorine::ipc_runner
