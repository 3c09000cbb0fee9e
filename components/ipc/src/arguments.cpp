/*
 * Converts a parsed JSON argument into a C++ value, or into a json::Error that describes what was
 * found and what was expected. The readers check the JSON type first and call an accessor only
 * once it matches. A value of the wrong type gives invalid_type; a number that the target integer
 * cannot hold gives invalid_value. The three text functions word the failures that concern a
 * command's key.
 */
#include <ipc/arguments.hpp>

#include <json/describe.hpp>

#include <limits>

namespace velmorine::ipc {

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

Result<std::string, json::Error> TextReader::read(const json::Value& v) const {
  if (!v.is_string()) return fail(json::invalid_type(json::describe(v), "a string"));
  return v.as_string();
}

Result<std::string, json::Error> BorrowedTextReader::read(const json::Value& v) const {
  if (!v.is_string()) return fail(json::invalid_type(json::describe(v), "a borrowed string"));
  return v.as_string();
}

Result<bool, json::Error> BoolReader::read(const json::Value& v) const {
  if (!v.is_bool()) return fail(json::invalid_type(json::describe(v), "a boolean"));
  return v.as_bool();
}

namespace {

// The name stands for the expected type in error texts. A type that matches none of the three
// tests is called "u64", so a further instantiation needs a branch of its own.
template <class Int>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<Int, std::int64_t>) return "i64";
  else return "u64";
}

}  // namespace

template <class Int>
Result<Int, json::Error> IntegerReader<Int>::read(const json::Value& v) const {
  constexpr auto name = int_name<Int>();
  if (v.is_unsigned()) {
    const std::uint64_t u = v.as_unsigned();
    // Compared in 64 bits, before the cast could cut anything off: for int32, 2147483647 passes
    // and 2147483648 is refused.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return fail(json::invalid_value(json::describe(v), name));
    return static_cast<Int>(u);
  }
  if (v.is_negative()) {
    const std::int64_t i = v.as_negative();
    // No negative number fits an unsigned target, so -1 for a u32 is a bad value rather than a bad
    // type.
    if constexpr (std::is_unsigned_v<Int>) {
      return fail(json::invalid_value(json::describe(v), name));
    } else {
      // For int32 this refuses -2147483649; for int64 the limit is the type's own minimum, so the
      // test cannot fire.
      if (i < static_cast<std::int64_t>(std::numeric_limits<Int>::min()))
        return fail(json::invalid_value(json::describe(v), name));
      return static_cast<Int>(i);
    }
  }
  return fail(json::invalid_type(json::describe(v), name));
}

// The template's body is in this source file, so other sources can link only against the widths
// instantiated here.
template struct IntegerReader<std::uint32_t>;
template struct IntegerReader<std::int32_t>;
template struct IntegerReader<std::int64_t>;
template struct IntegerReader<std::uint64_t>;

Result<std::vector<std::string>, json::Error> TextsReader::read(const json::Value& v) const {
  if (!v.is_array()) return fail(json::invalid_type(json::describe(v), "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  for (const auto& e : v.as_array()) {
    // The first element that is not a string ends the read: the error describes that element, not
    // the array, and the texts gathered so far are dropped.
    if (!e.is_string()) return fail(json::invalid_type(json::describe(e), "a string"));
    out.push_back(e.as_string());
  }
  return out;
}

Result<json::Value, json::Error> JsonValueReader::read(const json::Value& v) const {
  json::Value out = v;
  json::sort_members_deep(out);
  return out;
}

Result<json::Array, json::Error> JsonValuesReader::read(const json::Value& v) const {
  if (!v.is_array()) return fail(json::invalid_type(json::describe(v), "a sequence"));
  json::Value out = v;
  json::sort_members_deep(out);
  // Moves the array out of the local copy, so the elements are not copied a second time.
  return std::move(out.as_array());
}

}  // namespace velmorine::ipc
