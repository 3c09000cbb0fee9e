// Little-endian reading and writing of the protocol's fields. The reader
// never reads past its bytes: a short read marks it failed and yields zeros,
// and the caller checks `ok()` once per token.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace velmorine::tds {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  bool at_end() const { return pos_ >= bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::size_t position() const { return pos_; }

  std::span<const std::uint8_t> take(std::size_t n) {
    if (!ok_ || n > remaining()) {
      ok_ = false;
      pos_ = bytes_.size();
      return {};
    }
    auto s = bytes_.subspan(pos_, n);
    pos_ += n;
    return s;
  }
  void skip(std::size_t n) { take(n); }
  std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
  std::uint64_t u64() { return le(8); }
  std::uint16_t u16_be() {
    auto s = take(2);
    return s.empty() ? 0 : static_cast<std::uint16_t>((s[0] << 8) | s[1]);
  }
  // Counted UTF-16 texts: a one-byte or two-byte count of code units.
  std::string b_varchar();
  std::string us_varchar();

 private:
  std::uint64_t le(std::size_t n) {
    auto s = take(n);
    std::uint64_t v = 0;
    for (std::size_t i = s.size(); i-- > 0;) v = (v << 8) | s[i];
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

class Writer {
 public:
  std::string& bytes() { return out_; }
  void u8(std::uint32_t v) { out_.push_back(static_cast<char>(v & 0xFF)); }
  void u16(std::uint32_t v) { le(v, 2); }
  void u32(std::uint32_t v) { le(v, 4); }
  void u64(std::uint64_t v) { le(v, 8); }
  void u16_be(std::uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32_be(std::uint32_t v) {
    u16_be(v >> 16);
    u16_be(v);
  }
  void raw(std::string_view s) { out_.append(s); }
  void put_u16_at(std::size_t at, std::uint32_t v) {
    out_[at] = static_cast<char>(v & 0xFF);
    out_[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  void put_u32_at(std::size_t at, std::uint32_t v) {
    put_u16_at(at, v & 0xFFFF);
    put_u16_at(at + 2, v >> 16);
  }

 private:
  void le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string out_;
};

// UTF-8 <-> UTF-16LE. Ill-formed input becomes U+FFFD rather than failing:
// a text from the server is shown as far as it can be.
std::string utf16le_from_utf8(std::string_view utf8);
std::string utf8_from_utf16le(std::span<const std::uint8_t> utf16);

}  // namespace velmorine::tds
