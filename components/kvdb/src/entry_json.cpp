// The entries of a hash are most of a large value's JSON text. An entry whose
// texts need no escape (the usual case) is copied in one piece, the texts
// checked eight bytes at a time; any other goes through the record's writer.
#include <kvdb/values_json.hpp>

#include "prefault.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace velmorine::kvdb {
namespace {

constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

// Whether a byte of `w` is below `n` (n <= 128; the bytes below 0x80 only,
// so the high ones are ruled out beside it).
constexpr std::uint64_t has_less(std::uint64_t w, std::uint64_t n) { return (w - ones * n) & ~w & highs; }
constexpr std::uint64_t has_byte(std::uint64_t w, std::uint64_t b) { return has_less(w ^ (ones * b), 1); }

// No byte that JSON escapes: below 0x20, '"' or '\\'.
bool needs_no_escape(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  for (; end - p >= 8; p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if (has_less(w, 0x20) | has_byte(w, '"') | has_byte(w, '\\')) return false;
  }
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

void write_entry_json(std::string& out, const RedisEntry& entry) {
  if (!needs_no_escape(entry.key) || !needs_no_escape(entry.value)) {
    json::Record<RedisEntry>::write(out, entry);
    return;
  }
  static constexpr std::string_view open = "{\"key\":\"";
  static constexpr std::string_view middle = "\",\"value\":\"";
  static constexpr std::string_view close = "\"}";
  const std::size_t at = out.size();
  const std::size_t size = at + open.size() + entry.key.size() + middle.size() + entry.value.size() + close.size();
  prefault_ahead(out.data(), out.capacity(), at, size);
  out.resize(size);
  char* p = out.data() + at;
  for (std::string_view piece : {open, std::string_view(entry.key), middle, std::string_view(entry.value), close}) {
    std::memcpy(p, piece.data(), piece.size());
    p += piece.size();
  }
}

}  // namespace velmorine::kvdb
