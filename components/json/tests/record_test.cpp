// The record rules: shapes, keys, repeated and missing fields, defaults,
// array forms and value rules, under each reading source.
#include <gtest/gtest.h>

#include "support/sample_records.hpp"
#include <test_support/json_sources.hpp>

namespace {

using json_test::Case;
namespace json = velmorine::json;
using sample::FileConfig;
using sample::LenientFileConfig;
using sample::ServerConfig;

// In each row the input comes first, then the outcome shared by the sources, then up to three
// outcomes that replace it: one for text, one for a parsed value and one for held-back trees. Only
// the text outcome adds a line and column, so `null` fails at column 4, its last letter. Where a
// parsed value gives a different result, the reason is that its keys are already sorted and its
// repeated keys already merged.
const Case file_cases[] = {
    {R"({"path":"a.db","readonly":false,"initial":null})", R"(ok {"path":"a.db","readonly":false,"initial":null})"},
    {R"({"initial":"x","readonly":true,"path":""})", R"(ok {"path":"","readonly":true,"initial":"x"})"},
    {R"({"path":"a","readonly":true,"initial":""})", R"(ok {"path":"a","readonly":true,"initial":""})"},
    // shapes
    {"null", "invalid type: null, expected struct FileConfig", "invalid type: null, expected struct FileConfig at line 1 column 4"},
    {"5", "invalid type: integer `5`, expected struct FileConfig"},
    {"1.5", "invalid type: floating point `1.5`, expected struct FileConfig"},
    {"true", "invalid type: boolean `true`, expected struct FileConfig"},
    {R"("x")", R"(invalid type: string "x", expected struct FileConfig)"},
    // keys: unknown ones skipped whatever they hold, letter case matters
    {R"({"path":"a","readonly":true,"Path":3,"x":[1,{"y":[[]]}]})", R"(ok {"path":"a","readonly":true,"initial":null})"},
    {R"({"re\u0061donly":true,"path":"a"})", R"(ok {"path":"a","readonly":true,"initial":null})"},
    // missing fields: the first in declaration order, at the closing brace
    {"{}", "missing field `path`", "missing field `path` at line 1 column 2"},
    {R"({"path":"a"})", "missing field `readonly`", "missing field `readonly` at line 1 column 12"},
    {R"({"readonly":true})", "missing field `path`"},
    // a bad value wins over a missing field; the argument visits keys sorted
    {R"({"initial":5})", "invalid type: integer `5`, expected a string"},
    {R"({"readonly":"x","path":1})", "invalid type: string \"x\", expected a boolean",
     R"(invalid type: string "x", expected a boolean at line 1 column 15)", "invalid type: integer `1`, expected a string"},
    // repeated keys: only text and held-back trees hold them
    {R"({"path":"a","path":"a","readonly":true})", "duplicate field `path`",
     "duplicate field `path` at line 1 column 18", R"(ok {"path":"a","readonly":true,"initial":null})"},
    {R"({"path":"a","path" :[1,})", "", "duplicate field `path` at line 1 column 19",
     "unparsable test input: expected value at line 1 column 24", "unparsable test input: expected value at line 1 column 24"},
    // null is never absence
    {R"({"path":null,"readonly":true})", "invalid type: null, expected a string"},
    {R"({"path":"a","readonly":null})", "invalid type: null, expected a boolean"},
    {R"({"path":"a","readonly":"true"})", R"(invalid type: string "true", expected a boolean)"},
    {R"({"path":"a","readonly":1})", "invalid type: integer `1`, expected a boolean"},
    {R"({"path":[],"readonly":true})", "invalid type: sequence, expected a string"},
    {R"({"path":"a","readonly":{}})", "invalid type: map, expected a boolean"},
    // array form
    {R"(["a.db",true,null])", R"(ok {"path":"a.db","readonly":true,"initial":null})"},
    {"[]", "invalid length 0, expected struct FileConfig with 3 elements",
     "invalid length 0, expected struct FileConfig with 3 elements at line 1 column 2"},
    {R"(["a.db",true])", "invalid length 2, expected struct FileConfig with 3 elements"},
    {R"([7])", "invalid type: integer `7`, expected a string"},
    {R"(["a.db",true,null,1])", "invalid length 4, expected fewer elements in array",
     "trailing characters at line 1 column 19", std::nullopt, "invalid length 4, expected 3 elements in sequence"},
    {R"(["a.db",true,null,])", "", "trailing comma at line 1 column 19", "unparsable test input: trailing comma at line 1 column 19",
     "unparsable test input: trailing comma at line 1 column 19"},
    {R"([1,true,null,1])", "invalid type: integer `1`, expected a string"},
};

// The order of the checks shows in these rows. A repeated key is refused as soon as it is read,
// before its value, so `{"path":"a","path" :[1,}` reports the duplicate at column 19, while
// building a value first runs into the broken array at column 24.
TEST(Record, FileRulesUnderEverySource) { EXPECT_JSON_CASES(FileConfig, file_cases); }

// The boolean is the only defaulted field here. In `["a.db"]` the second element is filled from
// its default, so the failure comes at the third and reports length 2, not 1. The optional third
// field gets no such help in array form, though an absent key reads as none.
const Case defaulted_cases[] = {
    {R"({"path":"a.db"})", R"(ok {"path":"a.db","readonly":false,"initial":null})"},
    {R"(["a.db"])", "invalid length 2, expected struct LenientFileConfig with 3 elements"},
    {R"(["a.db",true,"x"])", R"(ok {"path":"a.db","readonly":true,"initial":"x"})"},
    {R"({"path":"a.db","readonly":null})", "invalid type: null, expected a boolean"},
};

// A default stands in for absence only: an explicit null for `readonly` is still a type error.
TEST(Record, DefaultedFieldOnlyForAnAbsentKeyOrElement) { EXPECT_JSON_CASES(LenientFileConfig, defaulted_cases); }

// The rows supply `protocol` and `auth` because neither is optional or defaulted, so that the port
// alone decides the outcome. A whole number outside 0 to 65535 is an invalid value; a number
// written with a fraction or an exponent is an invalid type even when it is whole, as 1e3 is. `-0`
// counts as floating point too, since an integer cannot keep the sign.
const Case port_cases[] = {
    {R"({"protocol":"http","auth":{"type":"none"},"port":65535})", "ok {\"protocol\":\"http\",\"host\":null,\"port\":65535,\"auth\":{\"type\":\"none\"},\"tls\":\"Disabled\",\"proxy\":null}"},
    {R"({"protocol":"http","auth":{"type":"none"},"port":0})", "ok {\"protocol\":\"http\",\"host\":null,\"port\":0,\"auth\":{\"type\":\"none\"},\"tls\":\"Disabled\",\"proxy\":null}"},
    {R"({"protocol":"http","auth":{"type":"none"},"port":65536})", "invalid value: integer `65536`, expected u16"},
    {R"({"protocol":"http","auth":{"type":"none"},"port":70000})", "invalid value: integer `70000`, expected u16"},
    {R"({"protocol":"http","auth":{"type":"none"},"port":-1})", "invalid value: integer `-1`, expected u16"},
    {R"({"protocol":"http","auth":{"type":"none"},"port":5432.0})", "invalid type: floating point `5432.0`, expected u16"},
    {R"({"protocol":"http","auth":{"type":"none"},"port":1e3})", "invalid type: floating point `1000.0`, expected u16"},
    {R"({"protocol":"http","auth":{"type":"none"},"port":-0})", "invalid type: floating point `-0.0`, expected u16"},
    {R"({"protocol":"http","auth":{"type":"none"},"port":"5432"})", R"(invalid type: string "5432", expected u16)"},
    {R"({"protocol":"http","auth":{"type":"none"},"port":true})", "invalid type: boolean `true`, expected u16"},
    {R"({"protocol":"http","auth":{"type":"none"},"port":null})", "ok {\"protocol\":\"http\",\"host\":null,\"port\":null,\"auth\":{\"type\":\"none\"},\"tls\":\"Disabled\",\"proxy\":null}"},
    {R"({"port":05432})", "", "invalid number at line 1 column 10", "unparsable test input: invalid number at line 1 column 10",
     "unparsable test input: invalid number at line 1 column 10"},
};

// The port is optional, so null is accepted and written back as null. The last row never gets as
// far as the port rules: a digit after a leading zero breaks the number grammar, and the error
// falls on that digit, column 10.
TEST(Record, PortRules) { EXPECT_JSON_CASES(ServerConfig, port_cases); }

TEST(Record, TextPositionsFollowTheLastByteTaken) {
  // The refused value is placed at its last byte; an array or object value
  // at the byte before its bracket (column 0 when it starts the line).
  EXPECT_EQ(json_test::read_with<FileConfig>(json_test::Source::Text, "{\"path\":\n[1]}"),
            "invalid type: sequence, expected a string at line 2 column 0");
  // Columns restart at 1 after the newline: the value fills columns 14 to 17 of the second line,
  // and the error names its last digit.
  EXPECT_EQ(json_test::read_with<FileConfig>(json_test::Source::Text, "{\"path\":\"a\",\n \"readonly\": 1234}"),
            "invalid type: integer `1234`, expected a boolean at line 2 column 17");
  // A form feed is not JSON whitespace, so it is taken as the wrong character where the colon
  // belongs.
  EXPECT_EQ(json_test::read_with<FileConfig>(json_test::Source::Text, "{\"path\"\f:1}"),
            "expected `:` at line 1 column 8");
  // With the colon read, a value is owed; in the next check the text stops before the colon and
  // the message speaks of the object instead. Both columns equal the length of the text, 8 and 7.
  EXPECT_EQ(json_test::read_with<FileConfig>(json_test::Source::Text, "{\"path\":"),
            "EOF while parsing a value at line 1 column 8");
  EXPECT_EQ(json_test::read_with<FileConfig>(json_test::Source::Text, "{\"path\""),
            "EOF while parsing an object at line 1 column 7");
  // The record is complete at column 15, yet the rest of the text is still checked: the blank is
  // passed over and the `x` at column 17 is refused.
  EXPECT_EQ(json_test::read_with<FileConfig>(json_test::Source::Text, R"(["a",true,null] x)"),
            "trailing characters at line 1 column 17");
  // Running out of text inside the array is reported as such, not as an invalid length, although
  // only two of the three elements have been read.
  EXPECT_EQ(json_test::read_with<FileConfig>(json_test::Source::Text, R"(["a",true)"),
            "EOF while parsing a list at line 1 column 9");
}

// Skipping an unknown key must not recurse once per bracket, or 100000 levels could exhaust the
// stack. The nesting limit that applies to parsed values does not apply here.
TEST(Record, SkippedValueMustBeWellFormedButMayBeDeep) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  std::string text = R"({"path":"a","readonly":true,"x":)" + deep + "}";
  EXPECT_EQ(json_test::read_with<FileConfig>(json_test::Source::Text, text),
            R"(ok {"path":"a","readonly":true,"initial":null})");
  // All the required fields are already in hand, but the skipped value is still checked: the brace
  // at column 37 cannot close the array.
  EXPECT_EQ(json_test::read_with<FileConfig>(json_test::Source::Text, R"({"path":"a","readonly":true,"x":[1,2})"),
            "expected `,` or `]` at line 1 column 37");
}

// The limit is on containers open at once, whether arrays or objects.
TEST(Record, NestingLimitCountsRecordsButNotSkippedValues) {
  // 127 arrays around a record: the record is the 128th container.
  std::string text = std::string(127, '[') + R"({"path":"a","readonly":true})" + std::string(127, ']');
  using Deep = std::vector<std::vector<FileConfig>>;
  // A record two arrays deep reads normally, so nesting as such is no obstacle to a typed read.
  EXPECT_EQ(json::from_json<Deep>(R"([[{"path":"a","readonly":true}]])").has_value(), true);
  // This is the untyped parse, where the record is just another object. Its opening brace is byte
  // 128, and the error comes there, before any key is read.
  auto v = json::parse(text);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message(), "recursion limit exceeded at line 1 column 128");
}

// The wording after "expected" comes from the schema, not from the C++ type: `limit` is a 64-bit
// unsigned integer but is reported as usize. An optional field carries its description inwards, so
// a wrong `offset` is named the same way.
const Case described_cases[] = {
    {R"({"limit":1,"offset":null,"sql":"x"})", R"(ok {"limit":1,"offset":null,"sql":"x"})"},
    {R"({"limit":-1,"sql":"x"})", "invalid value: integer `-1`, expected usize"},
    {R"({"limit":1.5,"sql":"x"})", "invalid type: floating point `1.5`, expected usize"},
    {R"({"limit":1,"offset":"2","sql":"x"})", R"(invalid type: string "2", expected usize)"},
    {R"({"limit":1,"sql":7})", "invalid type: integer `7`, expected a borrowed string"},
};

// Only the wording changes; the split between invalid value (-1) and invalid type (1.5) is the one
// the port rows show.
TEST(Record, FieldsDescribedOtherwise) { EXPECT_JSON_CASES(sample::Page, described_cases); }

// With no fields, nothing can be missing.
TEST(Record, EmptyRecord) {
  // The key `a` is unknown and is skipped, as in a record with fields.
  EXPECT_EQ(json_test::read_with<sample::Empty>(json_test::Source::Text, R"({"a":1})"), "ok {}");
  // An array must hold as many elements as there are fields, which here is none.
  EXPECT_EQ(json_test::read_with<sample::Empty>(json_test::Source::Value, "[]"), "ok {}");
  // Even without fields, the input has to be an object or an array; a scalar is refused by the
  // record's name.
  EXPECT_EQ(json_test::read_with<sample::Empty>(json_test::Source::Value, "1"),
            "invalid type: integer `1`, expected struct Empty");
}

}  // namespace
