/*
 * Reads JSON text in place through one forward-moving index, either building a Value or stepping
 * over a value it need not keep. Callers peek at the next byte, take it, and then call the parser
 * for that kind of token, so most token parsers start just past the byte that selected them.
 * Arrays and objects are walked by has_next_element or has_next_key, which leave the closing
 * bracket for end_seq or end_map. Decoded strings share one scratch buffer, and unfinished
 * containers share two stacks, so borrowed views and stack bases must be handled in order.
 * Failures come back as an Error with a line and column worked out from the index.
 */
#include <json/text_reader.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include <json/describe.hpp>
#include <runtime/hex.hpp>
#include <runtime/utf8.hpp>

namespace velmorine::json {

namespace {

// Bytes that end a plain run inside a string: the quote, the backslash and
// the control characters.
constexpr std::array<bool, 256> string_stop = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int len;
    uint32_t cp;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p < len) return false;
    for (int k = 1; k < len; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    // The lead byte alone does not rule out every bad form. This catches the overlong E0 80 80,
    // the surrogate ED A0 80 (U+D800) and F4 90 80 80, which decodes to 0x110000.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    p += len;
  }
  return true;
}

// Whether a number whose text from_chars found out of range is too large
// (rather than too small, which reads as zero).
bool is_overflow(std::string_view num) {
  std::size_t i = 0;
  if (i < num.size() && num[i] == '-') ++i;
  long long magnitude = 0;  // decimal exponent of the first non-zero digit
  bool found = false;
  long long int_digits = 0;
  for (; i < num.size() && is_digit(num[i]); ++i) {
    if (found) {
      ++int_digits;
    } else if (num[i] != '0') {
      found = true;
      int_digits = 1;
    }
  }
  // 123.4 has three integer digits from its first non-zero one, so its magnitude is 2.
  if (found) magnitude = int_digits - 1;
  if (i < num.size() && num[i] == '.') {
    ++i;
    long long zeros = 0;
    for (; i < num.size() && is_digit(num[i]); ++i) {
      if (!found) {
        if (num[i] == '0') {
          ++zeros;
        } else {
          found = true;
          // 0.001 has two zeros after the point before the 1, which gives -3.
          magnitude = -(zeros + 1);
        }
      }
    }
  }
  long long exp = 0;
  if (i < num.size() && (num[i] == 'e' || num[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < num.size() && (num[i] == '+' || num[i] == '-')) neg = num[i++] == '-';
    // Digits stop counting once the exponent reaches a billion, so a very long exponent cannot
    // overflow exp.
    for (; i < num.size(); ++i)
      if (exp < 1'000'000'000) exp = exp * 10 + (num[i] - '0');
    if (neg) exp = -exp;
  }
  // The number is already known to be out of range, so it is either huge or tiny and the sign of
  // the sum settles which. 1e400 gives 0 + 400, an overflow; 0.001e-400 gives -3 - 400, which
  // reads as zero.
  return magnitude + exp >= 0;
}

}  // namespace

// kind says which of u, i and d holds the number; the default case is the float.
Value Number::to_value() const {
  switch (kind) {
    case Kind::Unsigned: return Value(u);
    case Kind::Negative: return Value(i);
    default: return Value(d);
  }
}

std::string Number::describe() const {
  switch (kind) {
    case Kind::Unsigned: return describe_unsigned(u);
    case Kind::Negative: return describe_signed(i);
    default: return describe_float(d);
  }
}

void TextReader::position_of(std::size_t i, std::size_t& line, std::size_t& column) const {
  std::size_t start_of_line = 0;
  line = 1;
  for (std::size_t k = 0; k < i; ++k) {
    if (text_[k] == '\n') {
      ++line;
      start_of_line = k + 1;
    }
  }
  column = i - start_of_line;
}

// For a byte that was already taken: the column is that of the last byte consumed.
Error TextReader::error(Syntax s) const {
  Error e{std::string(syntax_text(s))};
  position_of(index_, e.line, e.column);
  return e;
}

Error TextReader::peek_error(Syntax s) const {
  Error e{std::string(syntax_text(s))};
  // For a byte that was only looked at, hence one further than error(). In [1,] the index is 3
  // when the bracket is seen, and the column is 4. At the end of the text there is no such byte,
  // so the position is capped.
  position_of(std::min(text_.size(), index_ + 1), e.line, e.column);
  return e;
}

Error TextReader::fix_position(Error e) const {
  // An error that already has a position keeps it, so the place nearest the cause wins.
  if (e.line == 0) position_of(index_, e.line, e.column);
  return e;
}

Result<void> TextReader::enter() {
  if (--remaining_depth_ == 0) {
    // The count is restored on failure because the caller must call leave() only after a
    // successful enter().
    ++remaining_depth_;
    return fail(peek_error(Syntax::RecursionLimitExceeded));
  }
  return {};
}

Result<uint16_t> TextReader::decode_hex_escape() {
  if (text_.size() < index_ + 4) {
    // Moving to the end makes the error point at the end of the text, not at the start of the
    // escape.
    index_ = text_.size();
    return fail(error(Syntax::EofWhileParsingString));
  }
  uint16_t n = 0;
  for (int k = 0; k < 4; ++k) {
    int h = runtime::hex_value(text_[index_]);
    // Advanced before the check so that the reported column includes the bad digit.
    ++index_;
    if (h < 0) return fail(error(Syntax::InvalidEscape));
    n = static_cast<uint16_t>((n << 4) | h);
  }
  return n;
}

// After the backslash was taken; appends the character to the scratch buffer.
Result<void> TextReader::parse_escape() {
  int c = next();
  switch (c) {
    case -1: return fail(error(Syntax::EofWhileParsingString));
    case '"': scratch_.push_back('"'); return {};
    case '\\': scratch_.push_back('\\'); return {};
    case '/': scratch_.push_back('/'); return {};
    case 'b': scratch_.push_back('\b'); return {};
    case 'f': scratch_.push_back('\f'); return {};
    case 'n': scratch_.push_back('\n'); return {};
    case 'r': scratch_.push_back('\r'); return {};
    case 't': scratch_.push_back('\t'); return {};
    case 'u': break;
    default: return fail(error(Syntax::InvalidEscape));
  }
  auto n1 = decode_hex_escape();
  if (!n1) return fail(n1.error());
  // A trailing surrogate may appear only as the second half of a pair.
  if (*n1 >= 0xDC00 && *n1 <= 0xDFFF) return fail(error(Syntax::LoneLeadingSurrogateInHexEscape));
  // Outside the surrogate range a single escape is the whole character.
  if (*n1 < 0xD800 || *n1 > 0xDBFF) {
    runtime::append_utf8(scratch_, *n1);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  for (char want : {'\\', 'u'}) {
    int p = peek();
    if (p < 0) return fail(error(Syntax::EofWhileParsingString));
    eat();
    if (p != want) return fail(error(Syntax::UnexpectedEndOfHexEscape));
  }
  auto n2 = decode_hex_escape();
  if (!n2) return fail(n2.error());
  if (*n2 < 0xDC00 || *n2 > 0xDFFF) return fail(error(Syntax::LoneLeadingSurrogateInHexEscape));
  runtime::append_utf8(scratch_, ((static_cast<uint32_t>(*n1) - 0xD800) << 10 | (*n2 - 0xDC00)) + 0x10000);
  return {};
}

// Starts just past the opening quote and takes the closing one. Without escapes the result is a
// view into the text itself; with escapes it is a view of scratch_, valid only until the next
// string is read. Callers that keep it must copy it.
Result<std::string_view> TextReader::parse_str() {
  const char* data = text_.data();
  const std::size_t size = text_.size();
  std::size_t start = index_;
  bool escaped = false;
  bool non_ascii = false;
  scratch_.clear();
  for (;;) {
    // The cast matters: a plain char may be negative for bytes from 0x80 up and would index
    // outside the table.
    while (index_ < size && !string_stop[static_cast<unsigned char>(data[index_])]) {
      non_ascii |= static_cast<unsigned char>(data[index_]) >= 0x80;
      ++index_;
    }
    if (index_ == size) return fail(error(Syntax::EofWhileParsingString));
    char c = data[index_];
    if (c == '"') {
      std::string_view result;
      if (escaped) {
        // Adds the raw bytes after the last escape; the earlier runs were moved over when their
        // backslash was met.
        scratch_.append(data + start, index_ - start);
        result = scratch_;
      } else {
        result = std::string_view(data + start, index_ - start);
      }
      ++index_;
      if (non_ascii && !valid_utf8(result)) return fail(error(Syntax::InvalidUnicodeCodePoint));
      return result;
    }
    if (c == '\\') {
      scratch_.append(data + start, index_ - start);
      ++index_;
      escaped = true;
      // Escapes only ever add whole characters; a raw byte next to one is
      // still checked when the string ends.
      non_ascii = true;
      if (auto r = parse_escape(); !r) return fail(r.error());
      // The next raw run begins after the whole escape, whose character is already in scratch_.
      start = index_;
      continue;
    }
    ++index_;
    return fail(error(Syntax::ControlCharacterWhileParsingString));
  }
}

Result<std::size_t> TextReader::parse_str_to(char* out) {
  const char* data = text_.data();
  const std::size_t size = text_.size();
  std::size_t written = 0;
  // Remembered rather than reported at once, so a bad escape or missing quote later in the string
  // takes precedence, as in parse_str.
  bool invalid_utf8 = false;
  // A run of raw bytes between escapes; escapes only ever add whole
  // characters, so the runs are valid UTF-8 exactly when the whole is.
  auto keep = [&](std::size_t from, bool non_ascii) {
    const std::string_view run(data + from, index_ - from);
    if (non_ascii && !invalid_utf8 && !valid_utf8(run)) invalid_utf8 = true;
    // memmove allows the destination to overlap the text being read.
    if (out != nullptr && !run.empty()) std::memmove(out + written, run.data(), run.size());
    written += run.size();
  };
  std::size_t start = index_;
  bool non_ascii = false;
  for (;;) {
    while (index_ < size && !string_stop[static_cast<unsigned char>(data[index_])]) {
      non_ascii |= static_cast<unsigned char>(data[index_]) >= 0x80;
      ++index_;
    }
    if (index_ == size) return fail(error(Syntax::EofWhileParsingString));
    const char c = data[index_];
    if (c == '"') {
      keep(start, non_ascii);
      ++index_;
      if (invalid_utf8) return fail(error(Syntax::InvalidUnicodeCodePoint));
      return written;
    }
    if (c == '\\') {
      keep(start, non_ascii);
      non_ascii = false;
      ++index_;
      // Here scratch_ holds just the one character of this escape, since the raw runs go directly
      // to out.
      scratch_.clear();
      if (auto r = parse_escape(); !r) return fail(r.error());
      if (out != nullptr) std::memcpy(out + written, scratch_.data(), scratch_.size());
      written += scratch_.size();
      start = index_;
      continue;
    }
    ++index_;
    return fail(error(Syntax::ControlCharacterWhileParsingString));
  }
}

Result<void> TextReader::ignore_escape() {
  int c = next();
  switch (c) {
    case -1: return fail(error(Syntax::EofWhileParsingString));
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': return {};
    case 'u': {
      // Surrogate pairing is not checked for a value that is only skipped.
      auto n = decode_hex_escape();
      if (!n) return fail(n.error());
      return {};
    }
    default: return fail(error(Syntax::InvalidEscape));
  }
}

// Finds the closing quote without decoding. Escapes must still be recognised, or the quote in \"
// would end the string too early.
Result<void> TextReader::ignore_str() {
  const std::size_t size = text_.size();
  for (;;) {
    while (index_ < size && !string_stop[static_cast<unsigned char>(text_[index_])]) ++index_;
    if (index_ == size) return fail(error(Syntax::EofWhileParsingString));
    char c = text_[index_];
    if (c == '"') {
      ++index_;
      return {};
    }
    if (c == '\\') {
      ++index_;
      if (auto r = ignore_escape(); !r) return r;
      continue;
    }
    return fail(error(Syntax::ControlCharacterWhileParsingString));
  }
}

// The caller has taken the first letter and passes the rest, such as "ull" for null. It does not
// look past the word, so in nullx the x is left for whatever reads next.
Result<void> TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    int c = next();
    if (c < 0) return fail(error(Syntax::EofWhileParsingValue));
    if (c != static_cast<unsigned char>(expected)) return fail(error(Syntax::ExpectedSomeIdent));
  }
  return {};
}

Result<Number> TextReader::parse_number(bool positive) {
  // The caller has already taken a minus sign; stepping back includes it in the text that
  // from_chars converts later.
  const std::size_t start = positive ? index_ : index_ - 1;
  int c = next();
  if (c < 0) return fail(error(Syntax::EofWhileParsingValue));
  uint64_t significand = 0;
  bool overflow = false;
  if (c == '0') {
    // JSON allows no leading zeros: 0 must be followed by a fraction, an exponent or the end of
    // the number.
    if (is_digit(peek_or_null())) return fail(peek_error(Syntax::InvalidNumber));
  } else if (c >= '1' && c <= '9') {
    significand = static_cast<uint64_t>(c - '0');
    while (is_digit(peek_or_null())) {
      uint64_t digit = static_cast<uint64_t>(peek_or_null() - '0');
      // Tests before multiplying, as the product itself would wrap. With 1844674407370955161 read
      // so far, a 5 still fits and gives UINT64_MAX, while a 6 sets overflow.
      if (!overflow && significand > (UINT64_MAX - digit) / 10) overflow = true;
      if (!overflow) significand = significand * 10 + digit;
      eat();
    }
  } else {
    return fail(error(Syntax::InvalidNumber));
  }
  // An integer too large for 64 bits is not an error; its remaining digits are still consumed and
  // it is read as a double.
  bool is_float = overflow;
  if (peek_or_null() == '.') {
    eat();
    bool digits = false;
    while (is_digit(peek_or_null())) {
      eat();
      digits = true;
    }
    // "1." at the end of the text is cut short, while "1.x" is malformed.
    if (!digits) return fail(peek_error(peek() < 0 ? Syntax::EofWhileParsingValue : Syntax::InvalidNumber));
    is_float = true;
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    eat();
    if (peek_or_null() == '+' || peek_or_null() == '-') eat();
    int d = next();
    if (d < 0) return fail(error(Syntax::EofWhileParsingValue));
    if (!is_digit(d)) return fail(error(Syntax::InvalidNumber));
    while (is_digit(peek_or_null())) eat();
    is_float = true;
  }
  Number n;
  if (!is_float) {
    if (positive) {
      n.kind = Kind::Unsigned;
      n.u = significand;
      return n;
    }
    // The magnitude may reach 2^63, the size of INT64_MIN. A larger one matches neither branch and
    // falls through to the double conversion.
    if (significand != 0 && significand <= (uint64_t{1} << 63)) {
      n.kind = Kind::Negative;
      // Negating while unsigned avoids signed overflow: for 5, the wrapped value 2^64 - 5 converts
      // to -5.
      n.i = static_cast<int64_t>(0 - significand);
      return n;
    }
    if (significand == 0) {  // -0 is a float
      n.kind = Kind::Float;
      n.d = -0.0;
      return n;
    }
  }
  std::string_view num = text_.substr(start, index_ - start);
  n.kind = Kind::Float;
  auto r = std::from_chars(num.data(), num.data() + num.size(), n.d);
  if (r.ec == std::errc::result_out_of_range) {
    if (is_overflow(num)) return fail(error(Syntax::NumberOutOfRange));
    // Too small for a double, as 1e-400 is: it becomes zero and keeps its sign.
    n.d = positive ? 0.0 : -0.0;
  } else if (r.ec != std::errc()) {
    return fail(error(Syntax::InvalidNumber));
  }
  return n;
}

// The grammar only: a skipped number is not converted, so it cannot be out
// of range.
Result<void> TextReader::ignore_number() {
  // Starts at the first digit, not past it; a minus sign has been taken by the caller.
  int c = next_or_null();
  if (c == '0') {
    if (is_digit(peek_or_null())) return fail(peek_error(Syntax::InvalidNumber));
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek_or_null())) eat();
  } else {
    return fail(error(Syntax::InvalidNumber));
  }
  if (peek_or_null() == '.') {
    eat();
    bool digits = false;
    while (is_digit(peek_or_null())) {
      eat();
      digits = true;
    }
    if (!digits) return fail(peek_error(Syntax::InvalidNumber));
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    eat();
    if (peek_or_null() == '+' || peek_or_null() == '-') eat();
    if (!is_digit(next_or_null())) return fail(error(Syntax::InvalidNumber));
    while (is_digit(peek_or_null())) eat();
  }
  return {};
}

// Works in a loop with its own stack of open brackets, so deep nesting neither recurses nor counts
// against remaining_depth_. enclosing is the innermost open container while one of its elements is
// read, and skip_stack_ holds those around it.
Result<void> TextReader::ignore_value() {
  skip_stack_.clear();
  char enclosing = 0;
  for (;;) {
    int peek = parse_whitespace();
    if (peek < 0) return fail(peek_error(Syntax::EofWhileParsingValue));
    char frame = 0;
    switch (peek) {
      case 'n': eat(); if (auto r = parse_ident("ull"); !r) return r; break;
      case 't': eat(); if (auto r = parse_ident("rue"); !r) return r; break;
      case 'f': eat(); if (auto r = parse_ident("alse"); !r) return r; break;
      case '-': eat(); if (auto r = ignore_number(); !r) return r; break;
      case '"': eat(); if (auto r = ignore_str(); !r) return r; break;
      case '[':
      case '{':
        if (enclosing) skip_stack_.push_back(enclosing);
        enclosing = 0;
        eat();
        frame = static_cast<char>(peek);
        break;
      default:
        if (is_digit(peek)) {
          if (auto r = ignore_number(); !r) return r;
          break;
        }
        return fail(peek_error(Syntax::ExpectedSomeValue));
    }
    bool accept_comma;
    if (frame) {
      // A container that was just opened may close at once, but a comma cannot come before its
      // first element.
      accept_comma = false;
    } else if (enclosing) {
      frame = enclosing;
      enclosing = 0;
      accept_comma = true;
    } else if (!skip_stack_.empty()) {
      frame = skip_stack_.back();
      skip_stack_.pop_back();
      accept_comma = true;
    } else {
      return {};
    }
    // Close as many containers as end here.
    for (;;) {
      int c = parse_whitespace();
      if (c < 0) return fail(peek_error(Syntax::EofWhileParsingValue));
      if (c == ',' && accept_comma) {
        eat();
        break;
      }
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        eat();
        // With no outer container left, this bracket ended the value being skipped. In [[1]] the
        // first ] pops the outer [ and the second finds the stack empty.
        if (skip_stack_.empty()) return {};
        frame = skip_stack_.back();
        skip_stack_.pop_back();
        accept_comma = true;
        continue;
      }
      // After a finished element only a comma or the matching bracket may follow. After an opening
      // bracket anything else is the first element, left for the code below.
      if (accept_comma)
        return fail(peek_error(frame == '[' ? Syntax::ExpectedListCommaOrEnd : Syntax::ExpectedObjectCommaOrEnd));
      break;
    }
    // The key and its colon are consumed here, so the next round of the outer loop sees only the
    // member's value, just as for an array.
    if (frame == '{') {
      int c = parse_whitespace();
      if (c < 0) return fail(peek_error(Syntax::EofWhileParsingValue));
      if (c != '"') return fail(peek_error(Syntax::KeyMustBeAString));
      eat();
      if (auto r = ignore_str(); !r) return r;
      c = parse_whitespace();
      if (c < 0) return fail(peek_error(Syntax::EofWhileParsingObject));
      if (c != ':') return fail(peek_error(Syntax::ExpectedColon));
      eat();
    }
    enclosing = frame;
  }
}

// Reads a scalar in full so that the message can quote it, which means a syntax error inside it is
// reported instead of the type error. Arrays and objects are named without being read. Leading
// whitespace must have been skipped.
Error TextReader::peek_invalid_type(std::string_view expected) {
  Error err;
  switch (peek_or_null()) {
    case 'n':
      eat();
      if (auto r = parse_ident("ull"); !r) return r.error();
      err = invalid_type("null", expected);
      break;
    case 't':
      eat();
      if (auto r = parse_ident("rue"); !r) return r.error();
      err = invalid_type("boolean `true`", expected);
      break;
    case 'f':
      eat();
      if (auto r = parse_ident("alse"); !r) return r.error();
      err = invalid_type("boolean `false`", expected);
      break;
    case '-': {
      eat();
      auto n = parse_number(false);
      if (!n) return n.error();
      err = invalid_type(n->describe(), expected);
      break;
    }
    case '"': {
      eat();
      auto s = parse_str();
      if (!s) return s.error();
      err = invalid_type(describe_string(*s), expected);
      break;
    }
    case '[': err = invalid_type("sequence", expected); break;
    case '{': err = invalid_type("map", expected); break;
    default:
      if (is_digit(peek_or_null())) {
        auto n = parse_number(true);
        if (!n) return n.error();
        err = invalid_type(n->describe(), expected);
        break;
      }
      return peek_error(Syntax::ExpectedSomeValue);
  }
  return fix_position(std::move(err));
}

// The caller starts with first set to true and passes the same variable each round; it is cleared
// at the first element so that later ones need a comma. On false the ] is still unread and end_seq
// takes it.
Result<bool> TextReader::has_next_element(bool& first) {
  int c = parse_whitespace();
  if (c == ']') return false;
  if (c == ',' && !first) {
    eat();
    c = parse_whitespace();
  } else if (c >= 0) {
    if (!first) return fail(peek_error(Syntax::ExpectedListCommaOrEnd));
    first = false;
  } else {
    return fail(peek_error(Syntax::EofWhileParsingList));
  }
  // A ] right after the opening bracket returned earlier, so this one follows a comma, as in [1,].
  if (c == ']') return fail(peek_error(Syntax::TrailingComma));
  if (c < 0) return fail(peek_error(Syntax::EofWhileParsingValue));
  return true;
}

Result<bool> TextReader::has_next_key(bool& first) {
  int c = parse_whitespace();
  if (c == '}') return false;
  if (c == ',' && !first) {
    eat();
    c = parse_whitespace();
  } else if (c >= 0) {
    if (!first) return fail(peek_error(Syntax::ExpectedObjectCommaOrEnd));
    first = false;
  } else {
    return fail(peek_error(Syntax::EofWhileParsingObject));
  }
  // The quote stays unread; parse_key takes it without checking, so it must follow a true result
  // from here.
  if (c == '"') return true;
  if (c == '}') return fail(peek_error(Syntax::TrailingComma));
  if (c < 0) return fail(peek_error(Syntax::EofWhileParsingValue));
  return fail(peek_error(Syntax::KeyMustBeAString));
}

Result<std::string_view> TextReader::parse_key() {
  eat();
  return parse_str();
}

Result<void> TextReader::parse_object_colon() {
  int c = parse_whitespace();
  if (c == ':') {
    eat();
    return {};
  }
  if (c < 0) return fail(peek_error(Syntax::EofWhileParsingObject));
  return fail(peek_error(Syntax::ExpectedColon));
}

// After has_next_element returned false the bracket is certain. The other branches answer a caller
// that stops earlier: after one element of [1,2] the comma is followed by 2, which is reported as
// trailing characters.
Result<void> TextReader::end_seq() {
  int c = parse_whitespace();
  if (c == ']') {
    eat();
    return {};
  }
  if (c == ',') {
    eat();
    if (parse_whitespace() == ']') return fail(peek_error(Syntax::TrailingComma));
    return fail(peek_error(Syntax::TrailingCharacters));
  }
  if (c < 0) return fail(peek_error(Syntax::EofWhileParsingList));
  return fail(peek_error(Syntax::TrailingCharacters));
}

Result<void> TextReader::end_map() {
  int c = parse_whitespace();
  if (c == '}') {
    eat();
    return {};
  }
  if (c == ',') return fail(peek_error(Syntax::TrailingComma));
  if (c < 0) return fail(peek_error(Syntax::EofWhileParsingObject));
  return fail(peek_error(Syntax::TrailingCharacters));
}

Result<void> TextReader::end() {
  if (parse_whitespace() >= 0) return fail(peek_error(Syntax::TrailingCharacters));
  return {};
}

Result<Value> TextReader::parse_value(ObjectOrder order) {
  int c = parse_whitespace();
  switch (c) {
    case -1: return fail(peek_error(Syntax::EofWhileParsingValue));
    case 'n':
      eat();
      if (auto r = parse_ident("ull"); !r) return fail(r.error());
      return Value();
    case 't':
      eat();
      if (auto r = parse_ident("rue"); !r) return fail(r.error());
      return Value(true);
    case 'f':
      eat();
      if (auto r = parse_ident("alse"); !r) return fail(r.error());
      return Value(false);
    case '-': {
      eat();
      auto n = parse_number(false);
      if (!n) return fail(n.error());
      return n->to_value();
    }
    case '"': {
      eat();
      auto s = parse_str();
      if (!s) return fail(s.error());
      return Value(std::string(*s));
    }
    case '[': {
      // Entered before the bracket is taken, so a depth error points at the bracket itself.
      if (auto r = enter(); !r) return fail(r.error());
      eat();
      // All open arrays gather their items on this one stack, and base marks where this one's
      // begin. For [1,[2,3],4] the inner array has base 1 and takes 2 and 3 off again before it is
      // pushed as a single item, leaving three items for the outer array.
      const std::size_t base = value_stack_.size();
      // Must run on every way out after enter(): leftover items would end up in an outer array or
      // a later parse, and the depth would stay used up.
      auto unwind = [&] {
        value_stack_.resize(base);
        leave();
      };
      bool first = true;
      for (;;) {
        auto more = has_next_element(first);
        if (!more) {
          unwind();
          return fail(more.error());
        }
        if (!*more) break;
        auto item = parse_value(order);
        if (!item) {
          unwind();
          return fail(item.error());
        }
        value_stack_.push_back(std::move(*item));
      }
      // Moves the items out into an array of their own; the emptied slots are then dropped by
      // unwind().
      Array items(std::make_move_iterator(value_stack_.begin() + static_cast<std::ptrdiff_t>(base)),
                  std::make_move_iterator(value_stack_.end()));
      // Done before end_seq, so a failure there needs no cleanup of its own.
      unwind();
      if (auto r = end_seq(); !r) return fail(r.error());
      return Value(std::move(items));
    }
    case '{': {
      if (auto r = enter(); !r) return fail(r.error());
      eat();
      // Members use the same scheme on a stack of their own, so arrays and objects can nest in
      // each other without disturbing the bases.
      const std::size_t base = member_stack_.size();
      auto unwind = [&] {
        member_stack_.resize(base);
        leave();
      };
      bool first = true;
      for (;;) {
        auto more = has_next_key(first);
        if (!more) {
          unwind();
          return fail(more.error());
        }
        if (!*more) break;
        auto key = parse_key();
        if (!key) {
          unwind();
          return fail(key.error());
        }
        // Copied before the value is parsed, because a string in that value may overwrite the
        // buffer the key points to.
        std::string k(*key);
        auto colon = parse_object_colon();
        if (!colon) {
          unwind();
          return fail(colon.error());
        }
        auto value = parse_value(order);
        if (!value) {
          unwind();
          return fail(value.error());
        }
        member_stack_.push_back(Member{std::move(k), std::move(*value)});
      }
      Object members(std::make_move_iterator(member_stack_.begin() + static_cast<std::ptrdiff_t>(base)),
                     std::make_move_iterator(member_stack_.end()));
      unwind();
      if (auto r = end_map(); !r) return fail(r.error());
      // Sorting waits until the closing brace was accepted; an order other than the two tested
      // leaves the members as they stood in the text.
      if (order == ObjectOrder::Sorted) sort_members(members);
      else if (order == ObjectOrder::SortedKeepingRepeats) sort_members_keeping_repeats(members);
      return Value(std::move(members));
    }
    default:
      if (is_digit(c)) {
        auto n = parse_number(true);
        if (!n) return fail(n.error());
        return n->to_value();
      }
      return fail(peek_error(Syntax::ExpectedSomeValue));
  }
}

// The text must hold exactly one value: "1 2" parses the 1 and then fails with trailing
// characters.
Result<Value> parse(std::string_view text, ObjectOrder order) {
  TextReader reader(text);
  auto v = reader.parse_value(order);
  if (!v) return v;
  if (auto e = reader.end(); !e) return fail(e.error());
  return v;
}

}  // namespace velmorine::json
