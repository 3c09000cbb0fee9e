/*
 * Holds the wording of JSON errors: fixed texts for syntax errors and composed sentences for
 * values that do not fit what was expected. The composing functions fill in only the message and
 * leave the position unset. TextReader::fix_position can add a line and column later, and
 * message() joins the two for display.
 */
#include <json/error.hpp>

namespace velmorine::json {

std::string Error::message() const {
  if (line == 0) return msg;
  return msg + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string_view syntax_text(Syntax s) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // new Syntax value that lacks its text here.
  switch (s) {
    case Syntax::EofWhileParsingList: return "EOF while parsing a list";
    case Syntax::EofWhileParsingObject: return "EOF while parsing an object";
    case Syntax::EofWhileParsingString: return "EOF while parsing a string";
    case Syntax::EofWhileParsingValue: return "EOF while parsing a value";
    case Syntax::ExpectedColon: return "expected `:`";
    case Syntax::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Syntax::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Syntax::ExpectedSomeIdent: return "expected ident";
    case Syntax::ExpectedSomeValue: return "expected value";
    case Syntax::InvalidEscape: return "invalid escape";
    case Syntax::InvalidNumber: return "invalid number";
    case Syntax::NumberOutOfRange: return "number out of range";
    case Syntax::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case Syntax::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Syntax::KeyMustBeAString: return "key must be a string";
    case Syntax::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case Syntax::TrailingComma: return "trailing comma";
    case Syntax::TrailingCharacters: return "trailing characters";
    case Syntax::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Syntax::RecursionLimitExceeded: return "recursion limit exceeded";
  }
  return "";
}

// The found text is inserted as it is, so the caller supplies the finished phrase, such as one
// from describe(): "invalid type: integer `5`, expected a string".
Error invalid_type(std::string_view found, std::string_view expected) {
  std::string m = "invalid type: ";
  m.append(found).append(", expected ").append(expected);
  return Error{std::move(m)};
}

Error invalid_value(std::string_view found, std::string_view expected) {
  std::string m = "invalid value: ";
  m.append(found).append(", expected ").append(expected);
  return Error{std::move(m)};
}

// Takes the count of elements, not a phrase: 3 gives "invalid length 3, expected " followed by the
// caller's text.
Error invalid_length(std::size_t count, std::string_view expected) {
  std::string m = "invalid length ";
  m.append(std::to_string(count)).append(", expected ").append(expected);
  return Error{std::move(m)};
}

Error missing_field(std::string_view key) {
  std::string m = "missing field `";
  m.append(key).append("`");
  return Error{std::move(m)};
}

Error duplicate_field(std::string_view key) {
  std::string m = "duplicate field `";
  m.append(key).append("`");
  return Error{std::move(m)};
}

namespace {

// The wording depends on the count: one name gives `a`, two give `a` or `b`, and three give one of
// `a`, `b`, `c`. The names keep the order of the span.
void append_one_of(std::string& m, std::span<const std::string_view> names, const char* none) {
  if (names.empty()) {
    m.append(none);
  } else if (names.size() == 1) {
    m.append("`").append(names[0]).append("`");
  } else if (names.size() == 2) {
    m.append("`").append(names[0]).append("` or `").append(names[1]).append("`");
  } else {
    m.append("one of ");
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) m.append(", ");
      m.append("`").append(names[i]).append("`");
    }
  }
}

}  // namespace

Error unknown_variant(std::string_view name, std::span<const std::string_view> accepted) {
  std::string m = "unknown variant `";
  m.append(name).append("`, expected ");
  append_one_of(m, accepted, "there are no variants");
  return Error{std::move(m)};
}

Error unknown_field(std::string_view key, std::span<const std::string_view> accepted) {
  std::string m = "unknown field `";
  m.append(key).append("`, ");
  // Handled before the helper is called, because "expected " must not precede this sentence. The
  // helper therefore gets at least one name, and its empty-list text is unused here.
  if (accepted.empty()) {
    m.append("there are no fields");
  } else {
    m.append("expected ");
    append_one_of(m, accepted, "");
  }
  return Error{std::move(m)};
}

Error custom(std::string msg) { return Error{std::move(msg)}; }

std::string struct_length_description(std::string_view name, std::size_t fields) {
  std::string s = "struct ";
  s.append(name).append(" with ").append(std::to_string(fields));
  // Only exactly 1 takes the singular, so a struct without fields reads "with 0 elements".
  s.append(fields == 1 ? " element" : " elements");
  return s;
}

std::string elements_in_sequence(std::size_t count) {
  return count == 1 ? std::string("1 element in sequence") : std::to_string(count) + " elements in sequence";
}

}  // namespace velmorine::json
