// The key of a key-value entry as the pages send it: {"type": "string" |
// "bytes", "value": text} in either member order, or ["string", text]. For
// "bytes" the text is the key's bytes in the text form that the key-value
// commands decode; it is carried here unchanged.
#pragma once

#include <json/error.hpp>
#include <json/value.hpp>
#include <runtime/result.hpp>

#include <string>
#include <variant>

namespace velmorine::ipc {

struct InputValue {
  enum class Kind { String, Bytes } kind = Kind::String;
  std::string value;
  friend bool operator==(const InputValue&, const InputValue&) = default;
};

// `input_value_from_value`: the argument reader of InputValue.
Result<InputValue, json::Error> input_value_from_value(const json::Value& argument);

}  // namespace velmorine::ipc
