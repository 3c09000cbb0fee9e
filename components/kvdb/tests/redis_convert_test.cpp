// A hash read with its fields streamed gives what the whole reply gives: the
// same entries, or the same error text, for every shape a server may send.
#include "redis_convert.hpp"

#include <resp/parser.hpp>

#include <gtest/gtest.h>

namespace velmorine::kvdb::redis_convert {
namespace {

std::string outcome(const Result<std::vector<RedisEntry>, RespError>& r) {
  if (!r) return "error: " + r.error().text;
  std::string s;
  for (const auto& e : *r) s += "[" + e.key + "=" + e.value + "]";
  return s;
}

TEST(TextPairSink, GivesWhatTheWholeReplyGives) {
  const std::string wires[] = {
      "%2\r\n$2\r\nf1\r\n$2\r\nv1\r\n$2\r\nf2\r\n$0\r\n\r\n",      // RESP3 map
      "*4\r\n$2\r\nf1\r\n$2\r\nv1\r\n$2\r\nf2\r\n$3\r\na\r\n\r\n",  // RESP2 flat array, binary-safe value
      "*3\r\n$2\r\nf1\r\n$2\r\nv1\r\n$2\r\nf2\r\n",                  // a key without its value
      "%1\r\n$2\r\nf1\r\n$2\r\n\xff\xfe\r\n",                        // a value that is not UTF-8
      "%2\r\n$2\r\nf1\r\n:7\r\n$2\r\nf2\r\n=6\r\ntxt:v2\r\n",         // a number and a verbatim among texts
      "*2\r\n*2\r\n$1\r\na\r\n$1\r\nb\r\n*2\r\n$1\r\nc\r\n$1\r\nd\r\n",  // pairs as arrays
      "*2\r\n$1\r\na\r\n*1\r\n:1\r\n",                                  // a pair cut short by a nested array
      "*0\r\n",
      "_\r\n",
      "$3\r\nabc\r\n",
  };
  for (const auto& wire : wires) {
    auto whole = resp::parse_one(wire);
    ASSERT_TRUE(whole) << wire;
    const std::string expected = outcome(to_text_pairs<RedisEntry>(std::move(*whole)));

    resp::Parser parser;
    TextPairSink<RedisEntry> sink;
    parser.stream_to(&sink, 0);
    std::vector<resp::Reply> out;
    auto used = parser.feed(wire, out);
    ASSERT_TRUE(used && *used == wire.size() && out.size() == 1) << wire;
    EXPECT_EQ(outcome(sink.finish(std::move(out[0]))), expected) << wire;
  }
}

// A reply read as two values names its own kind when it holds more or fewer;
// a list whose elements are not all pairs is read flat.
TEST(ReplyShapes, WrongDimensionsNameTheReplysKind) {
  struct Case {
    const char* wire;
    std::string scan;   // to_scan_page
    std::string pairs;  // to_text_pairs
  };
  auto page = [](const Result<std::pair<std::uint64_t, std::vector<std::string>>, RespError>& r) -> std::string {
    if (!r) return "error: " + r.error().text;
    std::string s = std::to_string(r->first);
    for (const auto& k : r->second) s += " " + k;
    return s;
  };
  const Case cases[] = {
      {"*2\r\n$1\r\n7\r\n*1\r\n$1\r\nk\r\n", "7 k", "error: Incompatible type - Response type not string compatible."},
      {"~2\r\n$1\r\n7\r\n*0\r\n", "7", "error: Incompatible type - Response type not string compatible."},
      {"%1\r\n$1\r\n0\r\n*1\r\n$1\r\nk\r\n", "0 k", "error: Incompatible type - Response type not string compatible."},
      {"*3\r\n$1\r\n0\r\n*0\r\n$1\r\nx\r\n", "error: Incompatible type - Array response of wrong dimension",
       "error: Incompatible type - Array response of wrong dimension"},
      {"~1\r\n$1\r\n0\r\n", "error: Incompatible type - Set response of wrong dimension",
       "error: Incompatible type - Array response of wrong dimension"},
      {"%2\r\n$1\r\na\r\n$1\r\nb\r\n$1\r\nc\r\n$1\r\nd\r\n",
       "error: Incompatible type - Map response of wrong dimension", "[a=b][c=d]"},
      {"$1\r\nx\r\n", "error: Incompatible type - Not a Array response", "error: Incompatible type - Response type not vector compatible."},
      // pairs when every element is one, flat otherwise
      {"*2\r\n*2\r\n$1\r\na\r\n$1\r\nb\r\n%1\r\n$1\r\nc\r\n$1\r\nd\r\n", "error: Incompatible type - Could not convert from string.",
       "[a=b][c=d]"},
      {"*2\r\n*2\r\n$1\r\na\r\n$1\r\nb\r\n*1\r\n$1\r\nc\r\n", "error: Incompatible type - Could not convert from string.",
       "error: Incompatible type - Response type not string compatible."},
  };
  for (const auto& c : cases) {
    auto scan = resp::parse_one(c.wire);
    ASSERT_TRUE(scan) << c.wire;
    auto as_pairs = *scan;
    std::string got = page(to_scan_page(std::move(*scan)));
    EXPECT_EQ(got.substr(0, std::min(got.size(), c.scan.size())), c.scan) << c.wire;
    if (c.scan.rfind("error: ", 0) != 0) {
      EXPECT_EQ(got, c.scan) << c.wire;
    }
    std::string paired = outcome(to_text_pairs<RedisEntry>(std::move(as_pairs)));
    EXPECT_EQ(paired.substr(0, std::min(paired.size(), c.pairs.size())), c.pairs) << c.wire;
  }
}

}  // namespace
}  // namespace velmorine::kvdb::redis_convert
