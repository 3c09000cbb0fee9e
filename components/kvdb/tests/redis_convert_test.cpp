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

}  // namespace
}  // namespace velmorine::kvdb::redis_convert
