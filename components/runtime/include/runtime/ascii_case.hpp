// ASCII case folding and comparison, for the protocol words of the tree:
// header names, schemes, keywords, type names. Only A-Z and a-z change; every
// other byte, UTF-8 ones included, is left alone. Text shown to people that
// needs Unicode case rules goes through ICU instead.
//
//   runtime::ascii_lowercase("Content-Type")           // "content-type"
//   runtime::ascii_iequals("NaN", "nan")               // true
//   runtime::ascii_istarts_with("SELECT 1", "select")  // true
#pragma once

#include <string>
#include <string_view>

namespace velmorine::runtime {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline void ascii_lower_in_place(std::string& text) {
  for (char& c : text) c = ascii_lower(c);
}
inline void ascii_upper_in_place(std::string& text) {
  for (char& c : text) c = ascii_upper(c);
}
inline std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  ascii_lower_in_place(out);
  return out;
}
inline std::string ascii_uppercase(std::string_view text) {
  std::string out(text);
  ascii_upper_in_place(out);
  return out;
}

constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

constexpr bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

}  // namespace velmorine::runtime
