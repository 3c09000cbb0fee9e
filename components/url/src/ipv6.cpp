// IPv6 literals: the URL Standard's parser (hex pieces, one "::", an optional
// dotted IPv4 tail) and its serializer (lower-case hex, the first longest run
// of two or more zero pieces written as "::").
#include <runtime/hex.hpp>
#include <url/host.hpp>

#include "utf8.hpp"

namespace velmorine::url {
namespace {


}  // namespace

// Expects the text without its brackets. Pieces are stored from the left as they are read;
// compress is -1 until "::" is seen and then holds the index of the first piece after it, so that
// the pieces behind the gap can be moved to the end.
std::optional<Ipv6Pieces> parse_ipv6(std::string_view input) {
  Ipv6Pieces address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Returns -1 past the end, so looking ahead needs no separate bounds check.
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The gap takes up one index, so "::" stands for at least one zero piece.
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return std::nullopt;
    // The colon after a piece was already consumed below, so a colon here is the second half of
    // "::". Only one gap is allowed.
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // Stops after four digits. A fifth one is neither "." nor ":" and is refused below, so "12345"
    // fails.
    while (length < 4 && at(p) != -1 && runtime::hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(runtime::hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex are really the first decimal part of an IPv4 tail, so go back
      // and read them again. The tail fills two pieces, hence the limit of 6.
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (at(p) == -1 || !detail::is_ascii_digit(static_cast<char32_t>(at(p)))) return std::nullopt;
        while (at(p) != -1 && detail::is_ascii_digit(static_cast<char32_t>(at(p)))) {
          int number = at(p) - '0';
          // -1 means no digit yet and 0 means a leading zero, so "0" is accepted but "01" is not.
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        if (piece_index > 7) return std::nullopt;
        // Two parts share a piece: 192.168 gives 192 * 0x100 + 168 = 0xC0A8. The index moves on
        // after the second and fourth part.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", has no piece to follow it.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    if (piece_index > 7) return std::nullopt;
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Moves the pieces after the gap to the end, last one first. "1::2" was stored as 1, 0, 2 with
    // compress 2 and piece_index 3, so one swap takes the 2 to index 7 and leaves zeros between.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

Host ipv6_host(const Ipv6Pieces& pieces) {
  // Find the first longest run of at least two zero pieces.
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && pieces[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // Inside an address the piece before the run has already written one colon, so only the
      // second is added: 2001:db8::1 gets "db8:" and then ":".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    unsigned v = pieces[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned d = (v >> shift) & 0xF;
      // Drops leading zeros but keeps the last digit, so 0x00A0 gives two digits and zero gives
      // "0".
      if (d || started || shift == 0) {
        out.push_back(runtime::hex_digit(d));
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return Host{HostKind::Ipv6, std::move(out)};
}

}  // namespace velmorine::url
