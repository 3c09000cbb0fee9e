/*
 * Builds the short phrases that error messages use to say which value was found. Scalars are named
 * together with their value, while arrays and objects get only a word for their type. Strings go
 * through a debug quoting that walks the UTF-8 text one character at a time, so that control,
 * invisible and combining characters show up as escapes.
 */
#include <json/describe.hpp>

#include <unicode/uchar.h>

#include <json/write.hpp>
#include <runtime/hex.hpp>
#include <runtime/utf8.hpp>

namespace velmorine::json {

std::string describe_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }

std::string describe_unsigned(uint64_t v) {
  std::string s = "integer `";
  append_unsigned(s, v);
  s.push_back('`');
  return s;
}

std::string describe_signed(int64_t v) {
  std::string s = "integer `";
  append_signed(s, v);
  s.push_back('`');
  return s;
}

std::string describe_float(double v) {
  std::string s = "floating point `";
  // The text variant is used because append_float would turn NaN and the infinities into null.
  append_float_text(s, v);
  s.push_back('`');
  return s;
}

namespace {

// Decodes one UTF-8 character at text[i]; invalid bytes decode to U+FFFD.
char32_t decode_utf8(std::string_view text, std::size_t& i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // Continuation bytes (0x80 to 0xBF) cannot start a character and get length 0.
  int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > text.size()) {
    ++i;
    return 0xFFFD;
  }
  // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
  // and 4. E2 82 AC gives 2, then 0x82, then 0x20AC.
  char32_t cp = c & (0x3F >> (len - 1));
  for (int k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      // Only the lead byte is given up, so the byte that broke the sequence is decoded afresh on
      // the next call.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  i += len;
  return cp;
}

// Characters in the general categories of separators, controls, format
// characters, surrogates, private use and unassigned code points do not
// print, except the space.
bool is_printable(char32_t c) {
  // The space is itself a space separator, so it has to be let through before the category test.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

}  // namespace

void append_quoted_debug(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {  // printable ASCII
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    char32_t c = decode_utf8(text, i);
    switch (c) {
      case U'\0': out.append("\\0"); continue;
      case U'\t': out.append("\\t"); continue;
      case U'\r': out.append("\\r"); continue;
      case U'\n': out.append("\\n"); continue;
      case U'\\': out.append("\\\\"); continue;
      case U'"': out.append("\\\""); continue;
      default: break;
    }
    // Combining marks are escaped too, since they would otherwise merge with the character before
    // them.
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) || !is_printable(c)) {
      out.append("\\u{");
      bool started = false;
      for (int shift = 20; shift >= 0; shift -= 4) {
        unsigned d = (c >> shift) & 15;
        if (d != 0 || started || shift == 0) {
          out.push_back(runtime::hex_digit(d));
          started = true;
        }
      }
      out.push_back('}');
    } else {
      runtime::append_utf8(out, c);
    }
  }
  out.push_back('"');
}

std::string describe_string(std::string_view text) {
  std::string s = "string ";
  append_quoted_debug(s, text);
  return s;
}

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return describe_bool(v.as_bool());
    case Kind::Unsigned: return describe_unsigned(v.as_unsigned());
    case Kind::Negative: return describe_signed(v.as_negative());
    case Kind::Float: return describe_float(v.as_float());
    case Kind::String: return describe_string(v.as_string());
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "";
}

}  // namespace velmorine::json
