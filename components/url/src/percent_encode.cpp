/*
 * Escapes bytes as "%XX" by the chosen set and turns such escapes back into bytes. One table of
 * 256 flags per set is built at compile time, and encoding looks up each byte in it. The work is
 * done on bytes, so a UTF-8 character of several bytes becomes several escapes.
 */
#include <url/percent_encode.hpp>

#include <runtime/hex.hpp>

#include <array>

namespace velmorine::url {
namespace {

// Only the last two sets hold "%". With the others an existing escape survives: "%41" stays the
// same under Path but becomes "%2541" under Component.
constexpr std::string_view extra_bytes(EncodeSet set) {
  switch (set) {
    case EncodeSet::C0Control: return "";
    case EncodeSet::Fragment: return " \"<>`";
    case EncodeSet::Query: return " \"#<>";
    case EncodeSet::SpecialQuery: return " \"#<>'";
    case EncodeSet::Path: return " \"#<>?`{}";
    case EncodeSet::Userinfo: return " \"#<>?`{}/:;=@[\\]^|";
    case EncodeSet::Component: return " \"#<>?`{}/:;=@[\\]^|$%&+,";
    case EncodeSet::FormUrlencoded: return " \"#<>?`{}/:;=@[\\]^|$%&+,!'()~";
  }
  return "";
}

using Table = std::array<bool, 256>;

constexpr Table make_table(EncodeSet set) {
  Table t{};
  // The part the sets share: control bytes, 0x7F and the bytes of non-ASCII characters.
  for (int b = 0; b < 256; ++b) t[b] = b < 0x20 || b > 0x7E;
  for (char c : extra_bytes(set)) t[static_cast<unsigned char>(c)] = true;
  return t;
}

// Indexed by the numeric value of EncodeSet, so the order here has to match the enumerators.
constexpr std::array<Table, 8> kTables = {
    make_table(EncodeSet::C0Control), make_table(EncodeSet::Fragment),
    make_table(EncodeSet::Query),     make_table(EncodeSet::SpecialQuery),
    make_table(EncodeSet::Path),      make_table(EncodeSet::Userinfo),
    make_table(EncodeSet::Component), make_table(EncodeSet::FormUrlencoded),
};

}  // namespace

bool in_encode_set(EncodeSet set, unsigned char byte) noexcept {
  return kTables[static_cast<std::size_t>(set)][byte];
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set) {
  const Table& table = kTables[static_cast<std::size_t>(set)];
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (table[b]) {
      out.push_back('%');
      runtime::append_hex_byte(out, b, runtime::HexCase::Upper);
    } else {
      out.push_back(ch);
    }
  }
}

std::string percent_encode(std::string_view bytes, EncodeSet set) {
  std::string out;
  out.reserve(bytes.size());
  percent_encode_append(out, bytes, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A malformed or cut-off escape is copied as it stands, so "%zz" and "%4" come out unchanged.
    // Decoded bytes are not scanned again: "%2541" gives "%41".
    if (input[i] == '%' && input.size() - i >= 3) {
      int hi = runtime::hex_value(input[i + 1]);
      int lo = runtime::hex_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

std::string path_segment(std::string_view text) {
  // No set contains the dot, so percent_encode would leave these two texts unchanged; their
  // escapes are written out here.
  if (text == "." || text == "..") return text.size() == 1 ? "%2E" : "%2E%2E";
  return percent_encode(text, EncodeSet::Component);
}

}  // namespace velmorine::url
