// Reading and writing typed records: the entry points. Include this header
// (it brings schema.hpp, record.hpp and enums.hpp) and declare a Schema for
// each of your types (see record.hpp and enums.hpp for the declarations).
//
//   auto cfg = json::from_json<SqliteConfig>(stored_text);   // whole text, positions
//   auto arg = json::from_value<SqliteConfig>(argument);     // parsed command argument
//   auto held = json::from_content<SqliteConfig>(held_back); // held-back member rules
//   std::string text = json::to_json(*cfg);                  // compact JSON
//   json::Value v = json::to_value(*cfg);                    // the same as a value
//
//   // Inside a larger text, from where a TextReader stands:
//   json::TextReader r(text);
//   json::TextSource src(r);
//   auto rec = json::read<SqliteConfig>(src);
//
// Errors are json::Error; message() gives the display text (with
// " at line L column C" for text input).
#pragma once

#include <string>
#include <string_view>

#include <json/enums.hpp>
#include <json/record.hpp>
#include <json/schema.hpp>
#include <json/sources.hpp>
#include <json/text_reader.hpp>

namespace velmorine::json {

template <class T, class Src>
Result<T> read(Src& src) {
  return Schema<T>::read(src);
}

// One value of type T filling the whole text (blanks around it allowed).
template <class T>
Result<T> from_json(std::string_view text) {
  TextReader reader(text);
  TextSource src(reader);
  auto v = Schema<T>::read(src);
  if (!v) return fail(reader.fix_position(std::move(v.error())));
  if (auto end = reader.end(); !end) return fail(end.error());
  return v;
}

// From a parsed command argument (objects in sorted form).
template <class T>
Result<T> from_value(const Value& value) {
  ValueSource src(value);
  return Schema<T>::read(src);
}

// From a held-back member.
template <class T>
Result<T> from_content(const Value& value) {
  ContentSource src(value);
  return Schema<T>::read(src);
}

template <class T>
void write(std::string& out, const T& value) {
  Schema<T>::write(out, value);
}

template <class T>
std::string to_json(const T& value) {
  std::string out;
  Schema<T>::write(out, value);
  return out;
}

// The written form as a parsed value (objects sorted), for replies that are
// assembled as values.
template <class T>
Value to_value(const T& value) {
  auto v = parse(to_json(value), ObjectOrder::Sorted);
  return v ? std::move(*v) : Value();
}

}  // namespace velmorine::json
