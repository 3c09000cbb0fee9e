// The JSON text reader: a cursor over one whole text that the parser and the
// typed record readers share. It knows the grammar, the blanks (space, tab,
// line feed, carriage return), the syntax error texts and their positions,
// and the nesting limit of 128 open arrays and objects.
//
//   json::TextReader r(text);
//   auto v = r.parse_value(json::ObjectOrder::Text);   // one value
//   if (v) if (auto end = r.end(); !end) ...           // only blanks may follow
//
// Positions: an error found at a byte the reader looked at but did not take
// is placed at that byte (peek_error); any other error at the last byte taken
// (error). Lines count line feeds from 1; columns count bytes from 1 within
// the line, so "the byte before" a bracket that starts its line is column 0.
// Errors built elsewhere (invalid type, missing field...) get the position
// of the last byte taken through fix_position.
//
// Values skipped with ignore_value may be nested to any depth: the skip keeps
// the open brackets in a heap list and does not count against the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <json/error.hpp>
#include <json/value.hpp>

namespace velmorine::json {

// A parsed number in the three kinds of the value model.
struct Number {
  Kind kind = Kind::Unsigned;  // Unsigned, Negative or Float
  uint64_t u = 0;
  int64_t i = 0;
  double d = 0;
  Value to_value() const;
  std::string describe() const;
};

class TextReader {
 public:
  static constexpr int recursion_limit = 128;

  explicit TextReader(std::string_view text) noexcept : text_(text) {}

  std::string_view text() const noexcept { return text_; }
  std::size_t index() const noexcept { return index_; }

  // Skips blanks; returns the next byte without taking it, -1 at the end.
  int parse_whitespace() noexcept {
    while (index_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[index_]);
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++index_;
    }
    return -1;
  }
  int peek() const noexcept {
    return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1;
  }
  void eat() noexcept { ++index_; }
  int next() noexcept {
    if (index_ >= text_.size()) return -1;
    return static_cast<unsigned char>(text_[index_++]);
  }

  // Error texts with their positions.
  Error error(Syntax s) const;
  Error peek_error(Syntax s) const;
  // Gives `e` the position of the last byte taken unless it has one.
  Error fix_position(Error e) const;
  void position_of(std::size_t index, std::size_t& line, std::size_t& column) const;

  // Nesting: call before taking "[" or "{"; leave() once the container is done.
  Result<void> enter();
  void leave() noexcept { ++remaining_depth_; }

  // Strings: call after the opening quote was taken. The view points into the
  // text or into a scratch buffer and lives until the next call.
  Result<std::string_view> parse_str();
  // The same string decoded into `out` (nothing written when null), with the
  // same checks; its decoded length. Decoding never makes a string longer,
  // so `out` may be the string's own first byte (the text's buffer then
  // holds the decoded string in place of its escaped form): a text that
  // holds a long string is never held twice. Positions of errors met after
  // bytes were written in place no longer count the text's line feeds.
  Result<std::size_t> parse_str_to(char* out);
  Result<void> ignore_str();
  // The rest of a literal ("ull" after the n of null was taken).
  Result<void> parse_ident(std::string_view rest);
  // A number: positive with the first digit not yet taken, negative with the
  // minus sign already taken.
  Result<Number> parse_number(bool positive);
  // Skips one well-formed value of any depth.
  Result<void> ignore_value();
  // Reads the next value just far enough to describe it and returns the
  // invalid-type error for `expected`, or the syntax error met on the way.
  Error peek_invalid_type(std::string_view expected);

  // Inside "[...]": is there a further element? `first` tracks the comma rule.
  Result<bool> has_next_element(bool& first);
  // Inside "{...}": is there a further key? The key's quote is not taken.
  Result<bool> has_next_key(bool& first);
  // Takes the key whose quote has_next_key found.
  Result<std::string_view> parse_key();
  Result<void> parse_object_colon();
  // Closes an array or an object after its last element or member.
  Result<void> end_seq();
  Result<void> end_map();
  // Only blanks may follow.
  Result<void> end();

  // Reads one value into the value model.
  Result<Value> parse_value(ObjectOrder order);

 private:
  Result<void> parse_escape();
  Result<uint16_t> decode_hex_escape();
  Result<void> ignore_escape();
  Result<void> ignore_number();
  int next_or_null() noexcept {
    if (index_ >= text_.size()) return 0;
    return static_cast<unsigned char>(text_[index_++]);
  }
  int peek_or_null() const noexcept { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : 0; }

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = recursion_limit;
  std::string scratch_;
  std::vector<char> skip_stack_;
  // Elements and members of the containers being parsed, shared by all
  // levels; a container takes its own range in one exact allocation.
  std::vector<Value> value_stack_;
  std::vector<Member> member_stack_;
};

// Parses a whole text: one value, then only blanks.
Result<Value> parse(std::string_view text, ObjectOrder order = ObjectOrder::Sorted);

}  // namespace velmorine::json
