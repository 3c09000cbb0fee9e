/*
 * Reads an argument tagged under "type", with its text under "value", into an InputValue, taking
 * the kind from the position of the variant that matched.
 */
#include <ipc/input_value.hpp>

#include <json/typed.hpp>

namespace velmorine::ipc {
namespace {
// Both tags carry a text; the variant's index is the tag.
using InputVariant = std::variant<std::string, std::string>;
}  // namespace
}  // namespace velmorine::ipc

template <>
struct velmorine::json::Schema<velmorine::ipc::InputVariant> : velmorine::json::TaggedEnum<velmorine::ipc::InputVariant> {
  static constexpr std::string_view name = "InputValue";
  static constexpr std::string_view tag = "type", content = "value";
  // The order is part of the logic: index 1 is read as bytes below. Both alternatives are
  // std::string, so swapping them would still compile and exchange the kinds.
  static constexpr auto variants = std::tuple{
      json::newtype_variant<std::string>("string", "String"),
      json::newtype_variant<std::string>("bytes", "Bytes"),
  };
};

namespace velmorine::ipc {

Result<InputValue, json::Error> input_value_from_value(const json::Value& argument) {
  auto v = json::from_value<InputVariant>(argument);
  if (!v) return fail(std::move(v.error()));
  const bool bytes = v->index() == 1;
  // Fetched by index, because std::get by type does not compile when two alternatives share a
  // type.
  return InputValue{bytes ? InputValue::Kind::Bytes : InputValue::Kind::String,
                    bytes ? std::move(std::get<1>(*v)) : std::move(std::get<0>(*v))};
}

}  // namespace velmorine::ipc
