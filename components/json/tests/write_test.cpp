// The compact and pretty writers: escapes, float layouts, indentation, and
// the cell text utilities built on them.
#include <gtest/gtest.h>

#include <cmath>

#include <json/cell_text.hpp>
#include <json/describe.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>

namespace {

namespace json = velmorine::json;

// append_string adds the surrounding quotes itself and appends to what `out` already holds.
TEST(Write, StringEscapes) {
  std::string out;
  // The 13 counts bytes, not characters: the accented letter takes two.
  json::append_string(out, std::string("\t\"\xc3\xa9/\x7f\x1f\x01\b\f\n\r\\", 13));
  EXPECT_EQ(out, "\"\\t\\\"\xc3\xa9/\x7f\\u001f\\u0001\\b\\f\\n\\r\\\\\"");
}

TEST(Write, FloatLayouts) {
  struct Row {
    double v;
    std::string_view text;
  };
  // A whole number keeps a `.0`, so that it reads back as a float and not as an integer; negative
  // zero keeps its sign.
  const Row rows[] = {
      {1.0, "1.0"},         {0.0, "0.0"},          {-0.0, "-0.0"},        {5432.0, "5432.0"},
      {100.0, "100.0"},     {1e15, "1000000000000000.0"},                 {1e16, "1e16"},
      {12.34, "12.34"},     {0.001234, "0.001234"}, {0.00001, "0.00001"}, {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},   {1.234e33, "1.234e33"}, {1.2345e20, "1.2345e20"}, {-2.5, "-2.5"},
      {0.1, "0.1"},         {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},   {123456789012345680.0, "1.2345678901234568e17"},
  };
  for (const auto& r : rows) {
    std::string out;
    json::append_float(out, r.v);
    EXPECT_EQ(out, r.text);
  }
  std::string single;
  // A float has to be formatted as a float. Widened to double first, 0.1f would come out as
  // 0.10000000149011612.
  json::append_float(single, 0.1f);
  EXPECT_EQ(single, "0.1");
  std::string nan;
  json::append_float(nan, std::nan(""));
  // JSON has no spelling for NaN, so null is written in its place.
  EXPECT_EQ(nan, "null");
}

TEST(Write, CompactKeepsMemberOrder) {
  // ObjectOrder::Text keeps the members as they stood in the text; `b` stays ahead of `a`. The
  // exponent makes 1e2 a float, hence 100.0 in the output.
  auto v = json::parse(R"({ "b" : [ 1 , -2 , 1e2 ] , "a" : null , "c":{} , "d":[]})", json::ObjectOrder::Text);
  ASSERT_TRUE(v);
  EXPECT_EQ(json::to_compact(*v), R"({"b":[1,-2,100.0],"a":null,"c":{},"d":[]})");
}

// Each level indents by two spaces, and no newline follows the last bracket.
TEST(Write, PrettyLayout) {
  json::Value v = json::Object{{"a", nullptr}, {"b", json::Array{1, 2}}};
  EXPECT_EQ(json::to_pretty(v), "{\n  \"a\": null,\n  \"b\": [\n    1,\n    2\n  ]\n}");
  // An empty container stays on one line even where its parent is spread out.
  EXPECT_EQ(json::to_pretty(json::Object{{"x", json::Array{}}}), "{\n  \"x\": []\n}");
  EXPECT_EQ(json::to_pretty(json::Value("a\"b")), "\"a\\\"b\"");
  EXPECT_EQ(json::to_pretty(json::Value(true)), "true");
}

TEST(CellText, PrettyTextOfParsedValues) {
  auto v = json::parse(R"({"z":1e2,"a":[1e16,1e15,0.00001,0.000001]})");
  ASSERT_TRUE(v);
  // The members come out sorted, `a` before `z`, and numbers are rewritten in the writer's own
  // layout: 1e2 becomes 100.0.
  EXPECT_EQ(json::pretty_cell_text(std::move(*v)),
            "{\n  \"a\": [\n    1e16,\n    1000000000000000.0,\n    0.00001,\n    1e-6\n  ],\n  \"z\": 100.0\n}");
  // Both ends of the integer range must stay exact. Passing through a double would turn the first
  // into 18446744073709551616.
  EXPECT_EQ(json::pretty_cell_text(json::Value(UINT64_MAX)), "18446744073709551615");
  EXPECT_EQ(json::pretty_cell_text(json::Value(INT64_MIN)), "-9223372036854775808");
}

// This function lays out the text without converting its numbers, so 2e400, too large for a
// double, and a number of 400 digits both survive. For the repeated key `a` the later array wins
// and 1.50 disappears with the earlier one.
TEST(CellText, PrettyTextAsWritten) {
  const struct {
    std::string text, pretty;
  } cases[] = {
      // Sorted by decoded key, the last of repeated keys kept, numbers as written.
      {R"({"b": 1, "a": [1.50, 2], "e": {}, "d": [], "a": [10, 2e400]})",
       "{\n  \"a\": [\n    10,\n    2e400\n  ],\n  \"b\": 1,\n  \"d\": [],\n  \"e\": {}\n}"},
      // Escapes stay; a key sorts by what it spells ("b" after "a"), not by its text.
      {R"({"\u0062": "\u00e9\n", "a": "\/"})", "{\n  \"a\": \"\\/\",\n  \"\\u0062\": \"\\u00e9\\n\"\n}"},
      {" \t[ ]\r\n", "[]"},
      {"{ }", "{}"},
      {"[true,false,null,-0,1E+2,-1.5e-3]", "[\n  true,\n  false,\n  null,\n  -0,\n  1E+2,\n  -1.5e-3\n]"},
      {std::string(400, '7'), std::string(400, '7')},
  };
  for (const auto& c : cases) {
    auto r = json::pretty_cell_text_as_written(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.pretty) << c.text;
  }
  // Without anything written its own way, the layout is pretty_cell_text's.
  const std::string plain = R"({"z":[1,{"y":null,"x":[]}],"a":"t"})";
  // The input is chosen so that nothing in it would be respelled, which makes the two functions
  // comparable.
  EXPECT_EQ(*json::pretty_cell_text_as_written(plain), json::pretty_cell_text(*json::parse(plain)));
}

// Columns count bytes from 1 and point at the offending one: in `[01]` that is the second digit,
// column 3. After a high surrogate a second escape must follow, so the closing quote at column 8
// is refused. When the text ends right after a newline, the column is 0 on the new line.
TEST(CellText, PrettyTextAsWrittenRefusesWhatTheReaderRefuses) {
  const struct {
    std::string text, error;
  } cases[] = {
      {"{\"a\": }", "expected value at line 1 column 7"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[01]", "invalid number at line 1 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[\n1,\n", "EOF while parsing a value at line 3 column 0"},
  };
  for (const auto& c : cases) {
    auto r = json::pretty_cell_text_as_written(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.error) << c.text;
  }
  // Containers nest 128 deep, one more is refused where it opens.
  EXPECT_TRUE(json::pretty_cell_text_as_written(std::string(128, '[') + std::string(128, ']')));
  // The bracket at column 129 is the one refused. json::parse stops one level sooner, at the 128th
  // container.
  auto deep = json::pretty_cell_text_as_written(std::string(129, '[') + std::string(129, ']'));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "recursion limit exceeded at line 1 column 129");
}

// A byte must be an integer from 0 to 255; 1.0 is refused because it is a float, whatever its
// value.
TEST(CellText, BytesFromArrays) {
  auto ok = json::bytes_from_json_array(json::parse("[0,255]")->as_array());
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (std::vector<std::uint8_t>{0x00, 0xFF}));
  // No elements means no bytes, which is a success and not an error.
  EXPECT_TRUE(json::bytes_from_json_array(json::Array{})->empty());
  // One bad element spoils the whole array: in the last text the first two are valid and the
  // result is still a failure.
  for (const char* bad : {"[256]", "[1.0]", "[-1]", "[\"1\"]", "[null]", "[1,2,[3]]"})
    EXPECT_FALSE(json::bytes_from_json_array(json::parse(bad)->as_array())) << bad;
}

// These are the phrases that follow "invalid type:" or "invalid value:" in reading errors. Scalars
// show their value, containers only their kind.
TEST(Describe, FoundValues) {
  EXPECT_EQ(json::describe(json::Value()), "null");
  EXPECT_EQ(json::describe(json::Value(false)), "boolean `false`");
  EXPECT_EQ(json::describe(json::Value(-5)), "integer `-5`");
  EXPECT_EQ(json::describe(json::Value(5432.0)), "floating point `5432.0`");
  EXPECT_EQ(json::describe(json::Value(1e16)), "floating point `1e16`");
  EXPECT_EQ(json::describe(json::Value(json::Array{})), "sequence");
  EXPECT_EQ(json::describe(json::Value(json::Object{})), "map");
  // Here NaN and infinity are spelled out, whereas the writer puts null for NaN.
  EXPECT_EQ(json::describe_float(std::nan("")), "floating point `NaN`");
  EXPECT_EQ(json::describe_float(-INFINITY), "floating point `-inf`");
  EXPECT_EQ(json::describe_string("5432"), "string \"5432\"");
  // The double quote is escaped and the single quote is not.
  EXPECT_EQ(json::describe_string("a\"b\\c\nd\re\tf'"), "string \"a\\\"b\\\\c\\nd\\re\\tf'\"");
  EXPECT_EQ(json::describe_string(std::string("\0\x1f\x7f", 3)), "string \"\\0\\u{1f}\\u{7f}\"");
  // A combining mark, a non-breaking space, a zero-width joiner; printable
  // non-ASCII stays as it is.
  EXPECT_EQ(json::describe_string("e\xcc\x81 \xc2\xa0\xe2\x80\x8d\xc3\xa9\xe4\xb8\xad"),
            "string \"e\\u{301} \\u{a0}\\u{200d}\xc3\xa9\xe4\xb8\xad\"");
}

}  // namespace
