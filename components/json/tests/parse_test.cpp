// The text parser: grammar, number kinds, object orders, syntax error texts
// with their positions, and deep input.
#include <gtest/gtest.h>

#include <cmath>

#include <json/text_reader.hpp>
#include <json/write.hpp>

namespace {

namespace json = velmorine::json;

// Folds success and failure into one string, so a table row can expect either. The "ok " prefix
// keeps a parsed value from being mistaken for an error text.
std::string outcome(std::string_view text, json::ObjectOrder order = json::ObjectOrder::Text) {
  auto v = json::parse(text, order);
  return v ? "ok " + json::to_compact(*v) : v.error().message();
}

struct Row {
  std::string_view input;
  std::string_view expect;
};

TEST(Parse, SyntaxErrorsWithPositions) {
  // Columns count bytes from 1 and start again after a newline: in the last row the x follows
  // three spaces on the third line, so it is at column 4. At the end of the input the column is
  // that of the last byte read, which makes it 0 for empty text. An unfinished escape or number is
  // reported where it stops making sense, not where it began.
  const Row rows[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\f1", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc3\"", "invalid unicode code point at line 1 column 3"},
      {"05", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[1] 2", "trailing characters at line 1 column 5"},
      {"{\"a\":\n  [1,\n   x]}", "expected value at line 3 column 4"},
  };
  for (const auto& r : rows) EXPECT_EQ(outcome(r.input), r.expect) << "input: " << r.input;
}

TEST(Parse, NumberKinds) {
  struct Num {
    std::string_view input;
    json::Kind kind;
  };
  // Integers keep an integer kind while they fit 64 bits: 18446744073709551615 is the largest
  // unsigned value, and one more turns into Float, as does one below the smallest signed value. -0
  // is Float because an integer would lose its sign. A fraction or an exponent makes a Float even
  // when the value is whole.
  const Num rows[] = {
      {"0", json::Kind::Unsigned},
      {"18446744073709551615", json::Kind::Unsigned},
      {"18446744073709551616", json::Kind::Float},
      {"-1", json::Kind::Negative},
      {"-9223372036854775808", json::Kind::Negative},
      {"-9223372036854775809", json::Kind::Float},
      {"-0", json::Kind::Float},
      {"5432.0", json::Kind::Float},
      {"1e3", json::Kind::Float},
      {"1E-3", json::Kind::Float},
  };
  for (const auto& r : rows) {
    auto v = json::parse(r.input);
    // Stops the test here on a failed parse, since the next line reads through the result.
    ASSERT_TRUE(v) << r.input;
    EXPECT_EQ(v->kind(), r.kind) << r.input;
  }
  EXPECT_EQ(json::parse("-9223372036854775808")->as_negative(), INT64_MIN);
  EXPECT_EQ(json::parse("18446744073709551615")->as_unsigned(), UINT64_MAX);
  // Checked by sign bit, because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(json::parse("-0")->as_float()));
  // Too small a number rounds to zero and is no error, unlike 1e400, which is out of range.
  EXPECT_EQ(json::parse("1e-400")->as_float(), 0.0);
  EXPECT_EQ(json::parse("4.9406564584124654e-324")->as_float(), 4.9406564584124654e-324);
  EXPECT_EQ(json::parse("0.1")->as_float(), 0.1);
}

TEST(Parse, Strings) {
  EXPECT_EQ(json::parse(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")")->as_string(),
            "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(json::parse("\"\xc3\xa9\"")->as_string(), "\xc3\xa9");
  EXPECT_EQ(outcome("\"\xed\xa0\x80\""), "invalid unicode code point at line 1 column 5");  // a raw surrogate
}

TEST(Parse, ObjectOrders) {
  EXPECT_EQ(outcome(R"({"z":1,"a":2,"z":3})", json::ObjectOrder::Text), R"(ok {"z":1,"a":2,"z":3})");
  // Sorting also drops repeats, and the last one in the text wins: z is 3, not 1. Text order above
  // keeps both.
  EXPECT_EQ(outcome(R"({"z":1,"a":2,"z":3})", json::ObjectOrder::Sorted), R"(ok {"a":2,"z":3})");
  // Sorting must reach objects at every level, including one inside an array, while array elements
  // keep their places.
  EXPECT_EQ(outcome(R"({"b":{"y":1,"x":2},"a":[{"d":1,"c":2}]})", json::ObjectOrder::Sorted),
            R"(ok {"a":[{"c":2,"d":1}],"b":{"x":2,"y":1}})");
  // Byte order, not letter order: upper case before lower case, UTF-8 last.
  EXPECT_EQ(outcome(R"({"\u00e9":1,"b":2,"B":3})", json::ObjectOrder::Sorted), "ok {\"B\":3,\"b\":2,\"\xc3\xa9\":1}");
}

TEST(Parse, NestingLimit) {
  // The deepest nesting accepted is 127; the 128th opening bracket is the one reported below.
  EXPECT_TRUE(json::parse(std::string(127, '[') + std::string(127, ']')));
  EXPECT_EQ(outcome(std::string(128, '[') + std::string(128, ']')), "recursion limit exceeded at line 1 column 128");
  // The second brace stands where a key must be, so this fails at column 2, long before the depth
  // limit matters.
  EXPECT_EQ(outcome(std::string(200, '{')), "key must be a string at line 1 column 2");
}

TEST(Parse, DeepValuesAreSkippedAndReleasedWithoutRecursion) {
  const std::string text_deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  json::TextReader r(text_deep);
  // Skipping is not bound by the nesting limit of parse, so a million levels must pass.
  ASSERT_TRUE(r.ignore_value());
  EXPECT_TRUE(r.end());
  // A value built by hand, far deeper than the parser allows.
  json::Value deep;
  // Each pass moves the value built so far into a new one-element array, so nothing is copied. The
  // result is a null inside a million arrays.
  for (int i = 0; i < 1'000'000; ++i) {
    json::Array a;
    a.push_back(std::move(deep));
    deep = json::Value(std::move(a));
  }
  json::Value object;
  for (int i = 0; i < 1'000'000; ++i) {
    json::Object o;
    o.push_back(json::Member{"k", std::move(object)});
    object = json::Value(std::move(o));
  }
  // The size is a million opening brackets, the four letters of null and a million closing
  // brackets: 2,000,004. Writing them must not use a call per level.
  std::string text = json::to_compact(deep);
  EXPECT_EQ(text.size(), 2'000'004u);
  // Nothing is compared here: the check is that sorting a million nested objects returns at all.
  // Both values are then destroyed at the end of the test, which covers the release of deep arrays
  // and deep objects.
  json::sort_members_deep(object);
}

}  // namespace
