// A parsed JSON value.
//
//   json::Value v = json::Object{{"b", json::Array{1, 2}}, {"a", nullptr}};
//   if (v.is_object()) for (auto& [key, member] : v.as_object()) ...
//   if (const json::Value* port = v.find("port"); port && port->is_unsigned()) ...
//
// Numbers keep the three kinds the readers tell apart: Unsigned (an integer
// without sign, fraction or exponent that fits 64 bits), Negative (a negative
// integer that fits a signed 64-bit value) and Float (everything else,
// -0 included). Objects are ordered lists of members: the text parser keeps
// the text's order and repeated keys (ObjectOrder::Text) or sorts them by
// bytes keeping the last of repeated keys (ObjectOrder::Sorted), the form of
// a parsed command argument.
//
// Destroying a deeply nested value does not recurse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace velmorine::json {

enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

// How the members of parsed objects are kept.
enum class ObjectOrder : std::uint8_t {
  Text,    // as written, repeated keys kept
  Sorted,  // ascending byte order of the keys, the last of repeated keys kept
  // Ascending byte order, repeated keys all kept, next to one another in text
  // order: find() still gives the last, and a record read from the value can
  // still tell that one of its fields was given twice.
  SortedKeepingRepeats,
};

class Value {
 public:
  // Bodies follow the definition of Member, which the storage needs complete.
  Value() noexcept;
  Value(std::nullptr_t) noexcept;
  Value(bool b) noexcept;
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                          !std::is_same_v<I, char>, int> = 0>
  Value(I i) noexcept;
  Value(double d) noexcept;
  Value(std::string s) noexcept;
  Value(std::string_view s);
  Value(const char* s);
  Value(Array a) noexcept;
  Value(Object o) noexcept;

  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Kind kind() const noexcept { return static_cast<Kind>(data_.index()); }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  bool is_unsigned() const noexcept { return kind() == Kind::Unsigned; }
  bool is_negative() const noexcept { return kind() == Kind::Negative; }
  bool is_float() const noexcept { return kind() == Kind::Float; }
  bool is_number() const noexcept {
    return kind() == Kind::Unsigned || kind() == Kind::Negative || kind() == Kind::Float;
  }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_array() const noexcept { return kind() == Kind::Array; }
  bool is_object() const noexcept { return kind() == Kind::Object; }

  // Unchecked accessors: the kind must match.
  bool as_bool() const { return std::get<bool>(data_); }
  uint64_t as_unsigned() const { return std::get<uint64_t>(data_); }
  int64_t as_negative() const { return std::get<int64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  // Any number as a double.
  double as_double() const;
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The member's value, or null when this is not an object or has no such
  // key. In an object with repeated keys the last one is found.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // The member's text, or null when it is absent or not a string: the one
  // reading of an optional text member, where another type counts as absent.
  const std::string* find_string(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  void release_deep() noexcept;

  std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object> data_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value() noexcept = default;
inline Value::Value(std::nullptr_t) noexcept {}
inline Value::Value(bool b) noexcept : data_(b) {}
template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>, int>>
inline Value::Value(I i) noexcept {
  if constexpr (std::is_signed_v<I>) {
    if (i < 0) {
      data_.template emplace<int64_t>(static_cast<int64_t>(i));
      return;
    }
  }
  data_.template emplace<uint64_t>(static_cast<uint64_t>(i));
}
inline Value::Value(double d) noexcept : data_(d) {}
inline Value::Value(std::string s) noexcept : data_(std::move(s)) {}
inline Value::Value(std::string_view s) : data_(std::string(s)) {}
inline Value::Value(const char* s) : data_(std::string(s)) {}
inline Value::Value(Array a) noexcept : data_(std::move(a)) {}
inline Value::Value(Object o) noexcept : data_(std::move(o)) {}
inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;

// Brings an object into the sorted form: ascending byte order of the keys,
// the last of repeated keys kept. Nested values are not touched.
void sort_members(Object& object);
// The same order with every repeated key kept, in text order.
void sort_members_keeping_repeats(Object& object);

// The sorted form of a whole value, applied at every depth.
void sort_members_deep(Value& value);

}  // namespace velmorine::json
