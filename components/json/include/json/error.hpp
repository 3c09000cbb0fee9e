// The one error of every JSON reading: a message and, for text input, the
// line and column where reading stopped (0 when there is none).
//
//   Result<Value, json::Error> r = json::parse(text);
//   if (!r) show(r.error().message());   // "expected `:` at line 1 column 9"
//
// The builders below produce the reading texts that every record shares
// ("missing field `path`", "invalid type: null, expected a string", ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <runtime/result.hpp>

namespace velmorine::json {

struct Error {
  std::string msg;
  std::size_t line = 0;  // counted from 1; 0 = no position
  std::size_t column = 0;

  bool has_position() const { return line != 0; }
  // The display text: the message, followed by " at line {} column {}" when
  // the error has a position.
  std::string message() const;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = velmorine::Result<T, Error>;

// The syntax errors of the text reader.
enum class Syntax : std::uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};
std::string_view syntax_text(Syntax s);

// "invalid type: {found}, expected {expected}"; `found` is a description
// from describe.hpp.
Error invalid_type(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
Error invalid_value(std::string_view found, std::string_view expected);
// "invalid length {count}, expected {expected}"
Error invalid_length(std::size_t count, std::string_view expected);
// "missing field `{key}`"
Error missing_field(std::string_view key);
// "duplicate field `{key}`"
Error duplicate_field(std::string_view key);
// "unknown variant `{name}`, expected {list}": the list is "`a`", "`a` or `b`"
// or "one of `a`, `b`, `c`" ("there are no variants" for none).
Error unknown_variant(std::string_view name, std::span<const std::string_view> accepted);
// "unknown field `{key}`, expected {list}" for records that refuse unknown keys.
Error unknown_field(std::string_view key, std::span<const std::string_view> accepted);
// Any other message.
Error custom(std::string msg);

// "struct Name with N elements" (" element" for one).
std::string struct_length_description(std::string_view name, std::size_t fields);
// "N elements in sequence" ("1 element in sequence").
std::string elements_in_sequence(std::size_t count);

}  // namespace velmorine::json
