/*
 * Converts user metadata values between UTF-8 text and the ASCII form that a header can carry.
 * Encoding cuts the bytes into pieces and wraps them as encoded-words; decoding splits at blanks,
 * passes the pieces to decode_word and joins the bytes. Decoding is all or nothing: one piece that
 * is not a word gives the whole value back as it came, so no error is ever reported.
 */
#include "s3_metadata.hpp"

#include <kvdb/encodings.hpp>
#include <runtime/ascii_case.hpp>
#include <runtime/base64.hpp>
#include <runtime/hex.hpp>

#include <algorithm>
#include <optional>

namespace velmorine::kvdb::s3 {
namespace {

// 45 bytes give 60 base64 characters: with "=?UTF-8?B?" and "?=" a word
// stays within RFC 2047's 75.
constexpr std::size_t word_bytes = 45;

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

std::optional<std::string> q_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out.push_back(' ');
    } else if (text[i] == '=') {
      // An escape needs two characters after the "=", so a text ending in "=" or "=4" is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = runtime::hex_value(text[i + 1]), lo = runtime::hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// One "=?charset?encoding?text?=" word, decoded; none when it is not one.
std::optional<std::string> decode_word(std::string_view word) {
  // Eight characters are the two markers, a one-letter charset and "?B?" with no text. The length
  // check also keeps the opening and closing markers from overlapping.
  if (word.size() < 8 || !word.starts_with("=?") || !word.ends_with("?=")) return std::nullopt;
  std::string_view inner = word.substr(2, word.size() - 4);
  auto q1 = inner.find('?');
  if (q1 == std::string_view::npos) return std::nullopt;
  auto q2 = inner.find('?', q1 + 1);
  // The encoding is exactly one character, so the second "?" stands two places after the first: in
  // "UTF-8?B?w7w=" they are at 5 and 7.
  if (q2 == std::string_view::npos || q2 != q1 + 2) return std::nullopt;
  std::string_view charset = inner.substr(0, q1), text = inner.substr(q2 + 1);
  if (!runtime::ascii_iequals(charset, "UTF-8") || text.find('?') != std::string_view::npos) return std::nullopt;
  const char encoding = inner[q1 + 1];
  if (encoding == 'B' || encoding == 'b') return runtime::base64_decode(text);
  if (encoding == 'Q' || encoding == 'q') return q_decode(text);
  return std::nullopt;
}

}  // namespace

std::string encode_metadata_value(std::string_view value) {
  if (is_ascii(value)) return std::string(value);
  std::string out;
  std::size_t at = 0;
  while (at < value.size()) {
    std::size_t end = std::min(value.size(), at + word_bytes);
    // Back up to the start of a character: a continuation byte is 10xxxxxx.
    while (end < value.size() && end > at && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out.push_back(' ');
    out += "=?UTF-8?B?" + runtime::base64_encode(value.substr(at, end - at)) + "?=";
    at = end;
  }
  return out;
}

std::string decode_metadata_value(std::string value) {
  if (!value.starts_with("=?")) return value;
  std::string decoded;
  std::size_t at = 0;
  while (at < value.size()) {
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
    if (at == value.size()) break;
    std::size_t end = value.find_first_of(" \t", at);
    if (end == std::string::npos) end = value.size();
    auto word = decode_word(std::string_view(value).substr(at, end - at));
    if (!word) return value;
    decoded += *word;
    at = end;
  }
  // The check runs on the joined bytes and not word by word, so a character whose bytes are split
  // over two words still decodes.
  if (!is_valid_utf8(decoded)) return value;
  return decoded;
}

}  // namespace velmorine::kvdb::s3
