// Reading the options argument: accepted forms and the exact refusal texts.
#include <batch_insert/options.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace bi = velmorine::batch_insert;
namespace json = velmorine::json;

namespace {

// The parse result is dereferenced unchecked, so the texts in these tests must be valid JSON; a
// refusal has to come from the reader, not the parser. Sorted key order puts "max" ahead of "min"
// whatever order the text uses.
json::Value parse(std::string_view text) { return *json::parse(text, json::ObjectOrder::Sorted); }

// Folds both outcomes into one string, so a table row can expect either "accepted" or an exact
// refusal text.
std::string value_error(std::string_view text) {
  auto v = bi::insert_value_from_value(parse(text));
  return v ? std::string("accepted") : v.error().message();
}

// Does the same for the whole options argument, so errors from nested columns and values come
// through here too.
std::string options_error(std::string_view text) {
  auto v = bi::batch_insert_options_from_value(parse(text));
  return v ? std::string("accepted") : v.error().message();
}

// The order is part of the expected text, so a new or moved kind has to be changed here and in the
// list spelled out in FormsAndRefusals.
constexpr std::string_view kKinds =
    "one of `Default`, `Null`, `Custom`, `RandomInteger`, `RandomFloat`, `RandomText`, `RandomBoolean`, "
    "`RandomUuid`, `RandomEmail`, `RandomIpAddress`, `RandomDate`, `RandomTime`, `RandomDatetime`, "
    "`RandomUnixTimestamp`";

TEST(InsertValueRead, RefusalTexts) {
  struct Case {
    std::string_view json;
    std::string expected;
  };
  // A kind without options accepts a missing or null "options" but refuses an empty object, and
  // unknown keys are ignored. A wrong type name is reported before its options are looked at.
  // Numbers fail in two ways: 1.5 has the wrong type, while 9223372036854775808, one above the i64
  // maximum, has the right type and a bad value. A range of 10 to 1 is accepted because reading
  // does not compare the ends; check_insert_value refuses it. The array form needs exactly two
  // elements, type and options.
  const Case cases[] = {
      {R"({"type":"Null"})", "accepted"},
      {R"({"type":"Null","options":null})", "accepted"},
      {R"({"type":"Null","options":{}})", "invalid type: map, expected unit variant InsertValue::Null"},
      {R"({"type":"RandomDate","value":1})", "accepted"},
      {R"({"options":{}})", "missing field `type`"},
      {R"({"type":"RandomInteger"})", "missing field `options`"},
      {R"({"type":"NULL"})", "unknown variant `NULL`, expected " + std::string(kKinds)},
      {R"({"type":"NULL","options":5})", "unknown variant `NULL`, expected " + std::string(kKinds)},
      {R"({"type":"RandomInteger","options":{"min":1.5,"max":2}})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"type":"RandomInteger","options":{"min":1,"max":9223372036854775808}})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"type":"RandomInteger","options":{"min":1}})", "missing field `max`"},
      {R"({"type":"RandomInteger","options":{}})", "missing field `min`"},
      {R"({"type":"RandomInteger","options":{"min":10,"max":1}})", "accepted"},
      {R"({"type":"RandomFloat","options":{"min":0,"max":100}})", "accepted"},
      {R"({"type":"RandomText","options":{"min":-1,"max":5}})", "invalid value: integer `-1`, expected usize"},
      {R"({"type":"Custom","options":{"value":"x"}})", "missing field `raw`"},
      {R"({"type":"Custom","options":{"value":"","raw":false,"other":1}})", "accepted"},
      {R"({"type":"Custom","options":null})", "invalid type: null, expected struct variant InsertValue::Custom"},
      {R"({"type":"RandomInteger","options":[1,2]})",
       "invalid type: sequence, expected struct variant InsertValue::RandomInteger"},
      {R"({"type":"RandomIpAddress","options":{"contain":"ipv4"}})",
       "unknown variant `ipv4`, expected one of `IPv4/IPv6`, `IPv4`, `IPv6`"},
      {R"({"type":"RandomIpAddress","options":{"contain":{"IPv6":{}}}})", "accepted"},
      {R"({"type":"RandomUnixTimestamp","options":{}})", "missing field `ms`"},
      {R"("Null")", "invalid type: string \"Null\", expected adjacently tagged enum InsertValue"},
      {R"(["RandomDate",null])", "accepted"},
      {R"(["RandomDate"])", "invalid length 1, expected adjacently tagged enum InsertValue"},
      {R"(["RandomDate",null,1])", "invalid length 3, expected fewer elements in array"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error(c.json), c.expected) << c.json;
}

TEST(InsertValueRead, MaxIsReadBeforeMin) {
  // Both fields are wrong, and the error names "2", the value of max, although min stands first in
  // the text. With {} the missing field reported is min, so the order of reading and the order of
  // reporting absent fields differ.
  EXPECT_EQ(value_error(R"({"type":"RandomInteger","options":{"min":"1","max":"2"}})"),
            "invalid type: string \"2\", expected i64");
}

TEST(InsertValueRead, FieldsLandInTheirKind) {
  // Whole numbers are accepted for float fields and converted, so 0 and 100 arrive as 0.0f and
  // 100.0f.
  auto v = bi::insert_value_from_value(parse(R"({"type":"RandomFloat","options":{"min":0,"max":100}})"));
  ASSERT_TRUE(v);
  auto& f = std::get<bi::RandomFloat>(*v);
  EXPECT_EQ(f.min, 0.0f);
  EXPECT_EQ(f.max, 100.0f);
  // 1e39 is above the largest float, about 3.4e38, so it turns into an infinity instead of a
  // refusal. The sign has to survive, which the check for a value below zero proves.
  auto wide = bi::insert_value_from_value(parse(R"({"type":"RandomFloat","options":{"min":-1e39,"max":1e39}})"));
  ASSERT_TRUE(wide);
  EXPECT_TRUE(std::isinf(std::get<bi::RandomFloat>(*wide).min));
  EXPECT_LT(std::get<bi::RandomFloat>(*wide).min, 0.0f);
  // Reads the plain string form of the address kind; the table above covers the form with an
  // object, {"IPv6":{}}.
  auto ip = bi::insert_value_from_value(parse(R"({"type":"RandomIpAddress","options":{"contain":"IPv6"}})"));
  ASSERT_TRUE(ip);
  EXPECT_EQ(std::get<bi::RandomIpAddress>(*ip).contain, bi::IpAddressKind::IPv6);
}

TEST(BatchInsertOptionsRead, FormsAndRefusals) {
  struct Case {
    std::string_view json;
    std::string_view expected;
  };
  // The struct can be an object or an array in field order, and so can a column inside it. A count
  // of 1e3 is refused even though it is whole, because it is written as a floating point number,
  // and the message shows it as 1000.0. Arrays that are too short name the struct and its length,
  // while those that are too long get the general text about fewer elements. An error deep inside
  // a column comes up unchanged, without a path to the place.
  const Case cases[] = {
      {R"({"entry":"t","columns":[],"count":3})", "accepted"},
      {R"(["t",[["a",[]]],3])", "accepted"},
      {R"({"entry":"t","columns":[],"count":-1})", "invalid value: integer `-1`, expected usize"},
      {R"({"entry":"t","columns":[],"count":2.5})", "invalid type: floating point `2.5`, expected usize"},
      {R"({"entry":"t","columns":[],"count":1e3})", "invalid type: floating point `1000.0`, expected usize"},
      {R"({"entry":"t","columns":[]})", "missing field `count`"},
      {R"({"columns":[],"count":1})", "missing field `entry`"},
      {R"(["t",[]])", "invalid length 2, expected struct BatchInsertOptions with 3 elements"},
      {R"(["t",[],1,2])", "invalid length 4, expected fewer elements in array"},
      {R"(5)", "invalid type: integer `5`, expected struct BatchInsertOptions"},
      {R"({"entry":"t","columns":{},"count":1})", "invalid type: map, expected a sequence"},
      {R"({"entry":"t","columns":[{"name":"a"}],"count":1})", "missing field `values`"},
      {R"({"entry":"t","columns":[["a"]],"count":1})", "invalid length 1, expected struct InsertColumn with 2 elements"},
      {R"({"entry":"t","columns":[7],"count":1})", "invalid type: integer `7`, expected struct InsertColumn"},
      {R"({"entry":"t","columns":[{"name":"a","values":[{"type":"Nul"}]}],"count":1})",
       "unknown variant `Nul`, expected one of `Default`, `Null`, `Custom`, `RandomInteger`, `RandomFloat`, "
       "`RandomText`, `RandomBoolean`, `RandomUuid`, `RandomEmail`, `RandomIpAddress`, `RandomDate`, "
       "`RandomTime`, `RandomDatetime`, `RandomUnixTimestamp`"},
  };
  // The JSON is added to the failure output, since several rows expect the same "accepted".
  for (const auto& c : cases) EXPECT_EQ(options_error(c.json), c.expected) << c.json;
}

TEST(BatchInsertOptionsRead, FullCountRange) {
  // This is 2^64 - 1, the largest count. Going through a signed integer or a double on the way
  // would refuse or round it.
  auto o = bi::batch_insert_options_from_value(parse(R"({"entry":"t","columns":[],"count":18446744073709551615})"));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->count, UINT64_MAX);
}

}  // namespace
