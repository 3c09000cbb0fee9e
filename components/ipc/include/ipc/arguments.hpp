// Reading one command argument out of the argument object.
//
// A reader turns the JSON value of one key into a typed value:
//
//   struct Reader {
//     using value_type = ...;               // what the body receives
//     static constexpr bool optional = ...; // absent key / null give nullopt
//     Result<value_type, json::Error> read(const json::Value&) const;
//   };
//
// `Arg{key, reader}` names it in a command's declaration. The body receives
// `value_type`, or `std::optional<value_type>` for an optional reader. Every
// failure reaches the page as
//   "invalid args `{key}` for command `{command}`: {reason}".
#pragma once

#include <ipc/invocation.hpp>
#include <ipc/outcome.hpp>
#include <json/error.hpp>
#include <json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmorine::ipc {

template <class Reader>
struct Arg {
  std::string_view key;
  Reader reader;
};
template <class Reader>
Arg(std::string_view, Reader) -> Arg<Reader>;

template <class Reader>
using arg_value_t = std::conditional_t<Reader::optional, std::optional<typename Reader::value_type>,
                                       typename Reader::value_type>;

// The texts of argument reading.
std::string missing_key_text(std::string_view command, std::string_view key);
std::string bytes_payload_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

struct TextReader;
struct OptionalTextReader;
struct BorrowedTextReader;

template <class Reader>
Result<arg_value_t<Reader>, CommandFailure> read_argument(Invocation& inv, const Arg<Reader>& arg) {
  auto failed = [&](std::string_view reason) {
    return fail(failure_text(invalid_args_text(arg.key, inv.command(), reason)));
  };
  if (inv.raw_payload()) return failed(bytes_payload_text(inv.command(), arg.key));
  if constexpr (std::is_same_v<Reader, TextReader> || std::is_same_v<Reader, OptionalTextReader> ||
                std::is_same_v<Reader, BorrowedTextReader>) {
    // A long text moves out of the payload rather than being copied.
    if (auto long_text = inv.take_long_text(arg.key)) return arg_value_t<Reader>(std::move(*long_text));
  }
  const json::Value* value = inv.argument(arg.key);
  if (const json::Error* e = inv.payload_error_for(arg.key)) return failed(e->message());
  if constexpr (Reader::optional) {
    if (value == nullptr || value->is_null()) return arg_value_t<Reader>{};
  } else {
    if (value == nullptr) return failed(missing_key_text(inv.command(), arg.key));
  }
  auto read = arg.reader.read(*value);
  if (!read) return failed(read.error().message());
  return arg_value_t<Reader>(std::move(*read));
}

// ---- The generic kinds of the command table.

struct TextReader {
  using value_type = std::string;
  static constexpr bool optional = false;
  Result<std::string, json::Error> read(const json::Value& v) const;
};

struct OptionalTextReader {
  using value_type = std::string;
  static constexpr bool optional = true;
  Result<std::string, json::Error> read(const json::Value& v) const { return TextReader{}.read(v); }
};

// A text the command only reads where it lies (the statement text of the
// splitting and read-only tests): the same value, and its own name in a
// reading error ("expected a borrowed string").
struct BorrowedTextReader {
  using value_type = std::string;
  static constexpr bool optional = false;
  Result<std::string, json::Error> read(const json::Value& v) const;
};

struct BoolReader {
  using value_type = bool;
  static constexpr bool optional = false;
  Result<bool, json::Error> read(const json::Value& v) const;
};

// Integers: JSON integers only, within the type's range.
template <class Int>
struct IntegerReader {
  using value_type = Int;
  static constexpr bool optional = false;
  Result<Int, json::Error> read(const json::Value& v) const;
};
using U32Reader = IntegerReader<std::uint32_t>;
using I32Reader = IntegerReader<std::int32_t>;
using I64Reader = IntegerReader<std::int64_t>;
using U64Reader = IntegerReader<std::uint64_t>;

struct TextsReader {
  using value_type = std::vector<std::string>;
  static constexpr bool optional = false;
  Result<std::vector<std::string>, json::Error> read(const json::Value& v) const;
};

// Any JSON value, passed on unchanged.
struct JsonValueReader {
  using value_type = json::Value;
  static constexpr bool optional = false;
  // Repeated keys are dropped here, the last kept, as a parsed value has them.
  Result<json::Value, json::Error> read(const json::Value& v) const;
};

// An array of any JSON values.
struct JsonValuesReader {
  using value_type = json::Array;
  static constexpr bool optional = false;
  Result<json::Array, json::Error> read(const json::Value& v) const;
};

// A record or enumeration read by its own function from the parsed value.
template <class T, bool Optional = false>
struct RecordReader {
  using value_type = T;
  static constexpr bool optional = Optional;
  Result<T, json::Error> (*from_value)(const json::Value&);
  Result<T, json::Error> read(const json::Value& v) const { return from_value(v); }
};

// Shorthands for declarations: text("sql"), boolean("available"), ...
inline Arg<TextReader> text(std::string_view key) { return {key, {}}; }
inline Arg<OptionalTextReader> optional_text(std::string_view key) { return {key, {}}; }
inline Arg<BorrowedTextReader> borrowed_text(std::string_view key) { return {key, {}}; }
inline Arg<BoolReader> boolean(std::string_view key) { return {key, {}}; }
inline Arg<U32Reader> u32(std::string_view key) { return {key, {}}; }
inline Arg<I32Reader> i32(std::string_view key) { return {key, {}}; }
inline Arg<I64Reader> i64(std::string_view key) { return {key, {}}; }
inline Arg<TextsReader> texts(std::string_view key) { return {key, {}}; }
inline Arg<JsonValueReader> json_value(std::string_view key) { return {key, {}}; }
inline Arg<JsonValuesReader> json_values(std::string_view key) { return {key, {}}; }
template <class T>
Arg<RecordReader<T>> record(std::string_view key, Result<T, json::Error> (*from_value)(const json::Value&)) {
  return {key, {from_value}};
}

}  // namespace velmorine::ipc
