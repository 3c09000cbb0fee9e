/*
 * Converts between lists of name and value pairs and the "a=1&b=2" text of a form query. Parsing
 * splits on the separators before it decodes, so an escaped "&" or "=" stays part of its name or
 * value.
 */
#include <url/form_urlencoded.hpp>

#include <url/percent_encode.hpp>

#include "utf8.hpp"

namespace velmorine::url {

void form_urlencoded_append(std::string& out, std::string_view text) {
  std::string scalar = detail::utf8_scalar_text(text);
  std::size_t start = 0;
  while (start <= scalar.size()) {
    std::size_t blank = scalar.find(' ', start);
    // The form set would turn a blank into "%20", so the text is encoded in runs between blanks:
    // "a b+c" gives "a+b%2Bc".
    std::string_view run = std::string_view(scalar).substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    percent_encode_append(out, run, EncodeSet::FormUrlencoded);
    if (blank == std::string::npos) break;
    out.push_back('+');
    start = blank + 1;
  }
}

std::string form_urlencoded_serialize(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // A written pair holds at least "=", so out is empty only before the first pair.
    if (!out.empty()) out.push_back('&');
    form_urlencoded_append(out, name);
    out.push_back('=');
    form_urlencoded_append(out, value);
  }
  return out;
}

namespace {

std::string decode_piece(std::string_view bytes) {
  std::string plus_as_blank(bytes);
  // Done before percent-decoding; otherwise a "+" that came from "%2B" would become a blank.
  for (char& c : plus_as_blank)
    if (c == '+') c = ' ';
  return detail::utf8_scalar_text(percent_decode(plus_as_blank));
}

}  // namespace

QueryPairs form_urlencoded_parse(std::string_view input) {
  QueryPairs pairs;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t amp = input.find('&', start);
    std::string_view piece = input.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    // Empty pieces are skipped, and only the first "=" splits: "a=1&&x=y=z" gives (a, 1) and (x,
    // y=z).
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) pairs.emplace_back(decode_piece(piece), std::string());
      else pairs.emplace_back(decode_piece(piece.substr(0, eq)), decode_piece(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return pairs;
}

}  // namespace velmorine::url
