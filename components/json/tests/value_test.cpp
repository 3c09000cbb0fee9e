// The value model and reading from the middle of a larger text.
#include <gtest/gtest.h>

#include <json/json.hpp>

#include "support/sample_records.hpp"

namespace {

namespace json = velmorine::json;

TEST(Value, KindsAndLookup) {
  EXPECT_EQ(json::Value(5).kind(), json::Kind::Unsigned);
  EXPECT_EQ(json::Value(-5).kind(), json::Kind::Negative);
  EXPECT_EQ(json::Value(-0.0).kind(), json::Kind::Float);
  EXPECT_EQ(json::Value("x").kind(), json::Kind::String);
  json::Value o = json::Object{{"a", 1}, {"b", 2}, {"a", 3}};
  ASSERT_NE(o.find("a"), nullptr);
  EXPECT_EQ(o.find("a")->as_unsigned(), 3u);  // the last of repeated keys
  EXPECT_EQ(o.find("c"), nullptr);
  EXPECT_EQ(json::Value(1).find("a"), nullptr);
  // A text member: absent, of another type, or on a value that is no object, it is none.
  json::Value texts = json::Object{{"t", "x"}, {"n", 1}, {"t2", "a"}, {"t2", 2}};
  ASSERT_NE(texts.find_string("t"), nullptr);
  EXPECT_EQ(*texts.find_string("t"), "x");
  EXPECT_EQ(texts.find_string("n"), nullptr);
  EXPECT_EQ(texts.find_string("t2"), nullptr);  // the last of repeated keys is a number
  EXPECT_EQ(texts.find_string("missing"), nullptr);
  EXPECT_EQ(json::Value("t").find_string("t"), nullptr);
  json::sort_members(o.as_object());
  EXPECT_EQ(json::to_compact(o), R"({"a":3,"b":2})");
  EXPECT_EQ(o, *json::parse(R"({"b":2,"a":3})"));
}

TEST(Value, ReadingFromWhereTheReaderStands) {
  // A caller that reads the envelope itself hands the reader over at the
  // value of "options" and goes on after it.
  const std::string text = R"({"type":"x","options":{"path":"a","readonly":true},"more":1})";
  json::TextReader r(text);
  json::TextSource src(r);
  ASSERT_EQ(r.parse_whitespace(), '{');
  r.eat();
  bool first = true;
  std::optional<sample::FileConfig> options;
  for (;;) {
    auto more = r.has_next_key(first);
    ASSERT_TRUE(more);
    if (!*more) break;
    auto key = r.parse_key();
    ASSERT_TRUE(key);
    if (*key == "options") {
      ASSERT_TRUE(r.parse_object_colon());
      auto rec = json::read<sample::FileConfig>(src);
      ASSERT_TRUE(rec) << rec.error().message();
      options = *rec;
    } else {
      ASSERT_TRUE(r.parse_object_colon());
      ASSERT_TRUE(r.ignore_value());
    }
  }
  ASSERT_TRUE(r.end_map());
  EXPECT_TRUE(r.end());
  ASSERT_TRUE(options);
  EXPECT_EQ(options->path, "a");
}

TEST(Value, ToValueIsTheWrittenForm) {
  json::Value v = json::to_value(sample::FileConfig{"a", true, std::nullopt});
  EXPECT_EQ(json::to_compact(v), R"({"initial":null,"path":"a","readonly":true})");
}

}  // namespace
