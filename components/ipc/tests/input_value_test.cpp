/*
 * Checks how a tagged value is read from parsed JSON, either as an object with `type` and `value`
 * or as a two-element array. Each case goes through the JSON parser and then the reader, and the
 * result is compared with a value or an exact error text.
 */
#include <ipc/input_value.hpp>
#include <json/text_reader.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using ipc::InputValue;

TEST(InputValueReader, FormsAndTexts) {
  struct Case { const char* json; bool ok; InputValue value; const char* error; };
  // Object members may come in any order and extra ones are ignored, whereas an array must have
  // the tag first and exactly two elements. The text of a bytes value stays as written, 0x prefix
  // included.
  const Case cases[] = {
      {R"({"value":"k1","type":"string"})", true, {InputValue::Kind::String, "k1"}, ""},
      {R"({"type":"string","value":"k1","other":5})", true, {InputValue::Kind::String, "k1"}, ""},
      {R"(["bytes","0x6b31"])", true, {InputValue::Kind::Bytes, "0x6b31"}, ""},
      {R"({"type":"string"})", false, {}, "missing field `value`"},
      {R"({"value":"k"})", false, {}, "missing field `type`"},
      {R"({"type":"text","value":"k"})", false, {}, "unknown variant `text`, expected `string` or `bytes`"},
      {R"(["string"])", false, {}, "invalid length 1, expected adjacently tagged enum InputValue"},
      {R"(["string","k",1])", false, {}, "invalid length 3, expected fewer elements in array"},
      {R"({"type":"bytes","value":5})", false, {}, "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto parsed = json::parse(c.json);
    // Every text here is valid JSON, so a refusal can come only from the reader below.
    ASSERT_TRUE(parsed) << c.json;
    auto v = ipc::input_value_from_value(*parsed);
    if (c.ok) {
      ASSERT_TRUE(v) << c.json << ": " << v.error().message();
      EXPECT_EQ(*v, c.value) << c.json;
    } else {
      ASSERT_FALSE(v) << c.json;
      EXPECT_EQ(v.error().message(), c.error) << c.json;
    }
  }
}
