// What the writer emits reads back to the same record, from text and from a
// parsed value alike.
#include <gtest/gtest.h>

#include "support/sample_records.hpp"

namespace {

namespace json = velmorine::json;

// Writes the record once, then reads it back along two paths: straight from the text, and through
// a parsed value. T needs a schema and an operator==. A failed ASSERT leaves only this function,
// so the calling test goes on to its next record.
template <class T>
void expect_round_trip(const T& original) {
  const std::string text = json::to_json(original);
  auto from_text = json::from_json<T>(text);
  ASSERT_TRUE(from_text) << text << ": " << from_text.error().message();
  EXPECT_EQ(*from_text, original) << text;
  auto value = json::parse(text);
  ASSERT_TRUE(value);
  auto from_value = json::from_value<T>(*value);
  ASSERT_TRUE(from_value) << text << ": " << from_value.error().message();
  EXPECT_EQ(*from_value, original) << text;
  // Writing again must give the same text, which holds because a record is written in the order of
  // its schema and not in the key order of the value it was read from.
  EXPECT_EQ(json::to_json(*from_value), text);
}

// The strings mix a backslash, quotes, a tab, a two-byte UTF-8 letter and a control byte, so
// escaping has to be undone exactly.
TEST(RoundTrip, Records) {
  expect_round_trip(sample::FileConfig{"C:\\data\\\"x\".db\t\xc3\xa9\x1f", true, std::nullopt});
  expect_round_trip(sample::FileConfig{"", false, std::string("PRAGMA foreign_keys=ON;\n")});
  sample::ServerConfig server;
  server.protocol = sample::Protocol::Https;
  server.host = "db.example";
  server.port = 65535;
  server.auth = sample::PasswordAuth{"u", "p"};
  server.tls = sample::TlsMode::RequiredVerify;
  server.proxy = sample::Proxy(sample::Tunnel{"bastion", 22});
  expect_round_trip(server);
  // The second pass takes the other extremes: an auth without payload, port 0, which must stay
  // distinct from no port, and no proxy.
  server.auth = sample::NoAuth{};
  server.port = 0;
  server.proxy.reset();
  expect_round_trip(server);
}

// Database is built by index because two of its alternatives have the same type, which rules out
// choosing by type. Variant equality compares the index first, so reading back the wrong one of
// the two fails even with equal payloads.
TEST(RoundTrip, EnumsAndFreeFormValues) {
  expect_round_trip(sample::Database(std::in_place_index<0>, sample::LocalFile{"a"}));
  expect_round_trip(sample::Database(std::in_place_index<1>, sample::LocalFile{"a"}));
  expect_round_trip(sample::Database(std::in_place_index<2>, sample::Remote{"libsql://x"}));
  expect_round_trip(sample::Cell(sample::IntegerCell{"-12"}));
  expect_round_trip(sample::Cell(sample::NullCell{}));
  sample::Reply reply;
  reply.columns = {"a", "b"};
  reply.rows = {{json::Value(1), json::Value(-2.5)}, {json::Value("x"), json::Value(nullptr)}};
  reply.elapsed = 0.000001;
  reply.counters = {{"read", -1}, {"written", INT64_MAX}};
  reply.extra = *json::parse(R"({"b":[true,{"d":1e300}],"a":"z"})");
  expect_round_trip(reply);
}

TEST(RoundTrip, WrittenForms) {
  EXPECT_EQ(json::to_json(sample::FileConfig{"a", false, std::nullopt}), R"({"path":"a","readonly":false,"initial":null})");
  EXPECT_EQ(json::to_json(sample::Auth(sample::NoAuth{})), R"({"type":"none"})");
  EXPECT_EQ(json::to_json(sample::Cell(sample::IntegerCell{"1"})), R"({"type":"integer","value":"1"})");
  sample::Reply reply;
  // An unset `elapsed` leaves no key at all, while an empty `extra` is still written as null.
  EXPECT_EQ(json::to_json(reply), R"({"columns":[],"rows":[],"counters":{},"extra":null})");
  // A second key name is read, never written.
  auto aliased = json::from_json<sample::Reply>(R"({"cols":["c"],"rows":[]})");
  ASSERT_TRUE(aliased);
  EXPECT_EQ(json::to_json(*aliased), R"({"columns":["c"],"rows":[],"counters":{},"extra":null})");
}

}  // namespace
