// One value generator of a column: the 14 kinds the test-data dialog offers,
// read from the page's adjacently tagged form {"type": kind, "options": {...}}.
#pragma once

#include <json/typed.hpp>

#include <cstdint>
#include <string>
#include <variant>

namespace velmorine::batch_insert {

// The page's spelling of these kinds is set in the Schema below.
enum class IpAddressKind : std::uint8_t { IPv4OrIPv6, IPv4, IPv6 };

// Kinds without options are empty structs, so that each is a distinct alternative of InsertValue.
// DefaultValue is the first one and so is what a default-constructed InsertValue holds.
struct DefaultValue {};
struct NullValue {};
struct CustomValue {
  std::string value;
  bool raw = false;  // true: `value` is SQL pasted unchanged
};
// A range with min above max can be read into this struct; check_insert_value refuses it before
// any row is drawn.
struct RandomInteger {
  std::int64_t min = 0;
  std::int64_t max = 0;
};
// Bounds that are finite on their own can still be refused: from -3e38 to 3e38 the width is 6e38,
// above the largest float of about 3.4e38.
struct RandomFloat {
  float min = 0;
  float max = 0;
};
// The bounds are unsigned, so a length below zero cannot be held.
struct RandomText {
  std::uint64_t min = 0;  // lengths in characters
  std::uint64_t max = 0;
};
struct RandomBoolean {};
struct RandomUuid {};
struct RandomEmail {};
struct RandomIpAddress {
  IpAddressKind contain = IpAddressKind::IPv4OrIPv6;
};
struct RandomDate {};
struct RandomTime {};
struct RandomDatetime {};
struct RandomUnixTimestamp {
  bool ms = false;
};

// Alternatives in the kinds' declaration order (the order of the names in
// "unknown variant" texts).
using InsertValue = std::variant<DefaultValue, NullValue, CustomValue, RandomInteger, RandomFloat, RandomText,
                                 RandomBoolean, RandomUuid, RandomEmail, RandomIpAddress, RandomDate, RandomTime,
                                 RandomDatetime, RandomUnixTimestamp>;

// Reads one element of a column's `values` list.
json::Result<InsertValue> insert_value_from_value(const json::Value& value);

}  // namespace velmorine::batch_insert

namespace velmorine::json {

// The page writes the first kind with a slash, "IPv4/IPv6", which no C++ name could hold, so the
// texts are paired with the enumerators by hand.
template <>
struct Schema<batch_insert::IpAddressKind> : PlainEnum<batch_insert::IpAddressKind> {
  static constexpr Name<batch_insert::IpAddressKind> names[] = {
      {"IPv4/IPv6", batch_insert::IpAddressKind::IPv4OrIPv6},
      {"IPv4", batch_insert::IpAddressKind::IPv4},
      {"IPv6", batch_insert::IpAddressKind::IPv6},
  };
};

// Each field pairs its JSON name with a member pointer, so a member can be renamed in C++ without
// changing what the page sends. The same holds for the records below.
template <>
struct Schema<batch_insert::CustomValue> : Record<batch_insert::CustomValue> {
  static constexpr std::string_view name = "Custom";
  static constexpr auto fields = std::tuple{field("value", &batch_insert::CustomValue::value),
                                            field("raw", &batch_insert::CustomValue::raw)};
};
template <>
struct Schema<batch_insert::RandomInteger> : Record<batch_insert::RandomInteger> {
  static constexpr std::string_view name = "RandomInteger";
  static constexpr auto fields = std::tuple{field("min", &batch_insert::RandomInteger::min),
                                            field("max", &batch_insert::RandomInteger::max)};
};
template <>
struct Schema<batch_insert::RandomFloat> : Record<batch_insert::RandomFloat> {
  static constexpr std::string_view name = "RandomFloat";
  static constexpr auto fields = std::tuple{field("min", &batch_insert::RandomFloat::min),
                                            field("max", &batch_insert::RandomFloat::max)};
};
template <>
struct Schema<batch_insert::RandomText> : Record<batch_insert::RandomText> {
  static constexpr std::string_view name = "RandomText";
  // The lengths are stored as std::uint64_t but described as "usize", the type name used for the
  // row count of the options as well.
  static constexpr auto fields = std::tuple{field("min", &batch_insert::RandomText::min).describe_as("usize"),
                                            field("max", &batch_insert::RandomText::max).describe_as("usize")};
};
template <>
struct Schema<batch_insert::RandomIpAddress> : Record<batch_insert::RandomIpAddress> {
  static constexpr std::string_view name = "RandomIpAddress";
  static constexpr auto fields = std::tuple{field("contain", &batch_insert::RandomIpAddress::contain)};
};
template <>
struct Schema<batch_insert::RandomUnixTimestamp> : Record<batch_insert::RandomUnixTimestamp> {
  static constexpr std::string_view name = "RandomUnixTimestamp";
  static constexpr auto fields = std::tuple{field("ms", &batch_insert::RandomUnixTimestamp::ms)};
};

// The entries stand in the same order as the alternatives of InsertValue. Keep the two lists in
// step when a kind is added: a unit_variant entry names no C++ type, so a wrong position is easy
// to miss. Kinds with options use struct_variant, whose type needs a Schema of its own above.
template <>
struct Schema<batch_insert::InsertValue> : TaggedEnum<batch_insert::InsertValue> {
  static constexpr std::string_view name = "InsertValue";
  static constexpr auto variants = std::tuple{
      unit_variant("Default", "Default"),
      unit_variant("Null", "Null"),
      struct_variant<batch_insert::CustomValue>("Custom", "Custom"),
      struct_variant<batch_insert::RandomInteger>("RandomInteger", "RandomInteger"),
      struct_variant<batch_insert::RandomFloat>("RandomFloat", "RandomFloat"),
      struct_variant<batch_insert::RandomText>("RandomText", "RandomText"),
      unit_variant("RandomBoolean", "RandomBoolean"),
      unit_variant("RandomUuid", "RandomUuid"),
      unit_variant("RandomEmail", "RandomEmail"),
      struct_variant<batch_insert::RandomIpAddress>("RandomIpAddress", "RandomIpAddress"),
      unit_variant("RandomDate", "RandomDate"),
      unit_variant("RandomTime", "RandomTime"),
      unit_variant("RandomDatetime", "RandomDatetime"),
      struct_variant<batch_insert::RandomUnixTimestamp>("RandomUnixTimestamp", "RandomUnixTimestamp"),
  };
};

}  // namespace velmorine::json
