#include <kvdb/values_json.hpp>

#include <json/text_reader.hpp>

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::kvdb;

namespace {

json::Value parsed_value(std::string_view text) { return *json::parse(text, json::ObjectOrder::Sorted); }

template <class T>
std::string read_error(std::string_view text) {
  auto r = json::from_value<T>(parsed_value(text));
  return r ? std::string("accepted") : r.error().message();
}

template <class T>
std::string round_trip(std::string_view text) {
  auto r = json::from_value<T>(parsed_value(text));
  if (!r) return "error: " + r.error().message();
  return json::to_json(*r);
}

TEST(KvValues, WrittenFormsReadBackUnchanged) {
  for (std::string_view text : {
           R"~({"type":"string","value":"a\"b\\c\u0001é"})~",
           R"~({"type":"bytes","value":"0xff00"})~",
       })
    EXPECT_EQ(round_trip<Key>(text), text);
  EXPECT_EQ(round_trip<Cursor>(R"~({"type":"number","value":18446744073709551615})~"),
            R"~({"type":"number","value":18446744073709551615})~");
  for (std::string_view text : {
           R"~({"type":"string","value":"x"})~",
           R"~({"type":"bytes","value":[]})~",
           R"~({"type":"bytes","value":[0,255,7]})~",
           R"~({"type":"redis","value":{"type":"list","value":["a","b"]}})~",
           R"~({"type":"redis","value":{"type":"zset","value":[{"key":"m","score":"1.5"}]}})~",
           R"~({"type":"redis","value":{"type":"hash","value":[{"key":"f","value":"v"}]}})~",
           R"~({"type":"redis","value":{"type":"stream","value":[{"id":"1-0","fields":[{"key":"b","value":"2"},{"key":"a","value":"1"}]}]}})~",
           R"~({"type":"redis","value":{"type":"json","value":"{\"a\":1}"}})~",
       })
    EXPECT_EQ(round_trip<GenericValue>(text), text);
}

TEST(KvValues, HashEntriesAreWrittenAsTheirRecord) {
  const std::string texts[] = {"",
                               "field:1",
                               "value-7918992081 and more",
                               "é and 𝄞",
                               std::string("nul\0here", 8),
                               "quote\"",
                               "back\\slash",
                               "seven..\ttab",
                               "eight...\x1f",
                               "0123456789abcdef\"",
                               "\x7f and \x80"};
  for (const auto& key : texts) {
    for (const auto& value : texts) {
      const RedisEntry entry{key, value};
      std::string generic = "[";
      json::Record<RedisEntry>::write(generic, entry);
      std::string written = "[";
      json::write_as(written, entry);
      EXPECT_EQ(written, generic) << key << " / " << value;
    }
  }
}

TEST(KvValues, ArrayFormAndMemberOrderReadLikeTheObject) {
  EXPECT_EQ(round_trip<Key>(R"~(["string","a"])~"), R"~({"type":"string","value":"a"})~");
  EXPECT_EQ(round_trip<Key>(R"~({"value":"a","type":"string","x":1})~"), R"~({"type":"string","value":"a"})~");
  EXPECT_EQ(round_trip<Cursor>(R"~(["number",5])~"), R"~({"type":"number","value":5})~");
  EXPECT_EQ(round_trip<RedisEntry>(R"~(["k","v"])~"), R"~({"key":"k","value":"v"})~");
}

TEST(KvValues, ReadingErrors) {
  struct Case {
    std::string_view text;
    std::string expected;
  };
  const Case keys[] = {
      {R"~({"type":"other","value":"a"})~", "unknown variant `other`, expected `string` or `bytes`"},
      {R"~({"type":"string"})~", "missing field `value`"},
      {R"~({"value":"a"})~", "missing field `type`"},
      {R"~(["string"])~", "invalid length 1, expected adjacently tagged enum Key"},
      {R"~(["string","a","b"])~", "invalid length 3, expected fewer elements in array"},
      {R"~("a")~", "invalid type: string \"a\", expected adjacently tagged enum Key"},
      {R"~({"type":"string","value":5})~", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : keys) EXPECT_EQ(read_error<Key>(c.text), c.expected) << c.text;
  const Case cursors[] = {
      {R"~({"type":"number","value":-1})~", "invalid value: integer `-1`, expected u64"},
      {R"~({"type":"number","value":1.5})~", "invalid type: floating point `1.5`, expected u64"},
      {R"~({"type":"number","value":"5"})~", "invalid type: string \"5\", expected u64"},
  };
  for (const auto& c : cursors) EXPECT_EQ(read_error<Cursor>(c.text), c.expected) << c.text;
  const Case values[] = {
      {R"~({"type":"bytes","value":"ff"})~", "invalid type: string \"ff\", expected a sequence"},
      {R"~({"type":"bytes","value":[256]})~", "invalid value: integer `256`, expected u8"},
      {R"~({"type":"bytes","value":[-1]})~", "invalid value: integer `-1`, expected u8"},
      {R"~({"type":"bytes","value":[1.5]})~", "invalid type: floating point `1.5`, expected u8"},
      {R"~({"type":"hash","value":[]})~", "unknown variant `hash`, expected one of `string`, `bytes`, `redis`"},
      {R"~({"type":"redis","value":{"type":"bytes","value":[]}})~",
       "unknown variant `bytes`, expected one of `string`, `list`, `set`, `zset`, `hash`, `stream`, `json`"},
      {R"~({"type":"redis","value":{"type":"zset","value":[{"key":"m","score":1}]}})~",
       "invalid type: integer `1`, expected a string"},
      {R"~({"type":"redis","value":{"type":"json","value":{}}})~", "invalid type: map, expected a string"},
      {R"~({"type":"redis","value":{"type":"hash","value":[["k"]]}})~",
       "invalid length 1, expected struct RedisEntry with 2 elements"},
  };
  for (const auto& c : values) EXPECT_EQ(read_error<GenericValue>(c.text), c.expected) << c.text;
}

TEST(KvInputRecord, WrittenWithEveryMember) {
  KvInput in;
  in.value = GenericValue(std::in_place_index<0>, "x");
  in.redis = RedisData{std::nullopt, "string", 56};
  EXPECT_EQ(json::to_json(in),
            R"~({"value":{"type":"string","value":"x"},"cloudflare":null,"redis":{"ttl":null,"type":"string","memory_usage":56},"s3":null})~");
  CloudflareData cf;
  cf.metadata = std::map<std::string, json::Value>{{"b", 1}, {"a", parsed_value(R"~({"z":1,"y":2})~")}};
  KvInput c;
  c.cloudflare = cf;
  EXPECT_EQ(json::to_json(c),
            R"~({"value":null,"cloudflare":{"expiration":null,"metadata":{"a":{"y":2,"z":1},"b":1}},"redis":null,"s3":null})~");
}

TEST(KvInputRecord, SetArgumentReading) {
  auto ok = kv_input_from_value(parsed_value(R"~({"value":{"type":"path","value":"/tmp/x"},"cloudflare":null,"ttl":5})~"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->value.index(), 1u);
  EXPECT_FALSE(ok->cloudflare);
  EXPECT_TRUE(kv_input_from_value(parsed_value(R"~([{"type":"generic","value":{"type":"string","value":"x"}},null,null,null])~")));
  struct Case {
    std::string_view text;
    std::string expected;
  };
  const Case cases[] = {
      {R"~([{"type":"generic","value":{"type":"string","value":"x"}},null,null])~",
       "invalid length 3, expected struct KvInput with 4 elements"},
      {R"~([{"type":"generic","value":{"type":"string","value":"x"}},null,null,null,null])~",
       "invalid length 5, expected fewer elements in array"},
      {R"~({})~", "missing field `value`"},
      {R"~(null)~", "invalid type: null, expected struct KvInput"},
      {R"~({"value":null})~", "invalid type: null, expected adjacently tagged enum InputValue"},
      {R"~({"value":{"type":"Generic","value":1}})~", "unknown variant `Generic`, expected `generic` or `path`"},
      {R"~({"value":{"type":"path","value":"p"},"redis":{"memory_usage":1}})~", "missing field `type`"},
      {R"~({"value":{"type":"path","value":"p"},"redis":{"type":"t"}})~", "missing field `memory_usage`"},
      {R"~({"value":{"type":"path","value":"p"},"cloudflare":{"expiration":2.5}})~",
       "invalid type: floating point `2.5`, expected u64"},
      {R"~({"value":{"type":"path","value":"p"},"cloudflare":{"expiration":-1}})~",
       "invalid value: integer `-1`, expected u64"},
      {R"~({"value":{"type":"path","value":"p"},"redis":5})~", "invalid type: integer `5`, expected struct RedisData"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<KvSetInput>(c.text), c.expected) << c.text;
  EXPECT_EQ(read_error<KvSetInput>(
                R"~({"value":{"type":"path","value":"p"},"s3":{"metadata":{},"raw":{"a":null}},"cloudflare":{"expiration":18446744073709551615}})~"),
            "accepted");
}

}  // namespace

TEST(KvInputRecord, SizeHintCoversTheWrittenTextOfLargeValues) {
  std::vector<RedisEntry> hash;
  std::vector<std::string> list;
  std::vector<RedisZsetEntry> zset;
  for (int i = 0; i < 1000; ++i) {
    hash.push_back({"field:" + std::to_string(i), "value-" + std::to_string(i * 7919)});
    list.push_back("item " + std::to_string(i));
    zset.push_back({"member" + std::to_string(i), std::to_string(i) + ".5"});
  }
  const std::vector<GenericValue> values = {RedisValue(std::in_place_index<4>, hash),
                                            RedisValue(std::in_place_index<1>, list),
                                            RedisValue(std::in_place_index<3>, zset),
                                            GenericValue(std::string(5000, 'x'))};
  for (const auto& value : values) {
    KvInput in;
    in.value = value;
    in.redis = RedisData{std::int64_t{-1}, "hash", 123};
    const std::size_t written = json::to_json(in).size();
    EXPECT_GE(json_size_hint(in), written);
    EXPECT_LE(json_size_hint(in), written * 2);  // room, not a waste
  }
}
