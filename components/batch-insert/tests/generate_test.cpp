// Each value kind: its text format and bounds, checked over many draws.
#include <batch_insert/generate.hpp>
#include <batch_insert/random.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <map>
#include <regex>
#include <set>

namespace bi = velmorine::batch_insert;

namespace {

// Rounds run by NumericBounds. One round draws a float, an integer and a timestamp in both units.
constexpr int kDraws = 2000;

// Takes off the outer pair of quotes and leaves the inside as written, so a doubled '' would stay
// doubled. The checks are EXPECT because gtest's ASSERT macros need a function that returns void.
std::string unquote(const std::string& s) {
  EXPECT_GE(s.size(), 2u);
  EXPECT_EQ(s.front(), '\'');
  EXPECT_EQ(s.back(), '\'');
  return s.substr(1, s.size() - 2);
}

TEST(GenerateValue, FormatsPerKind) {
  struct Case {
    std::string_view name;
    bi::InsertValue value;
    std::string pattern;  // the whole value text
  };
  // The bounds given here and the pattern must agree: RandomText{2, 6} goes with {2,6}, and -3 to
  // 3 with an optional minus and one digit from 0 to 3. The Uuid pattern pins the version digit to
  // 4 and the variant digit to 8, 9, a or b. Seconds may have up to ten digits and milliseconds up
  // to thirteen, without leading zeros.
  const Case cases[] = {
      {"Default", bi::DefaultValue{}, "DEFAULT"},
      {"Null", bi::NullValue{}, "NULL"},
      {"Boolean", bi::RandomBoolean{}, "TRUE|FALSE"},
      {"Integer", bi::RandomInteger{-3, 3}, "-?[0-3]"},
      {"Float", bi::RandomFloat{-10, 10}, "-?[0-9]+(\\.[0-9]+)?"},
      {"Text", bi::RandomText{2, 6}, "'[A-Za-z0-9]{2,6}'"},
      {"Uuid", bi::RandomUuid{}, "'[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}'"},
      {"Email", bi::RandomEmail{}, "'[0-9a-z]{1,16}@[a-z]{1,8}\\.[a-z]{2,7}'"},
      {"IPv4", bi::RandomIpAddress{bi::IpAddressKind::IPv4},
       "'((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])'"},
      {"IPv6", bi::RandomIpAddress{bi::IpAddressKind::IPv6}, "'[0-9a-f:.]{2,45}'"},
      {"Date", bi::RandomDate{}, "'(19[0-9][0-9]|20[0-9][0-9]|2100)-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])'"},
      {"Time", bi::RandomTime{}, "'([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]'"},
      {"Datetime", bi::RandomDatetime{},
       "'[0-9]{4}-[0-9]{2}-[0-9]{2} ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]'"},
      {"Seconds", bi::RandomUnixTimestamp{false}, "0|[1-9][0-9]{0,9}"},
      {"Millis", bi::RandomUnixTimestamp{true}, "0|[1-9][0-9]{0,12}"},
  };
  for (const auto& c : cases) {
    std::regex re(c.pattern);
    for (int i = 0; i < 300; ++i) {
      auto text = bi::generate_value(c.value);
      // regex_match must cover the whole text, so alternatives such as TRUE|FALSE need no anchors
      // and stray characters around a value fail.
      ASSERT_TRUE(std::regex_match(text, re)) << c.name << ": " << text;
    }
  }
}

TEST(GenerateValue, CustomQuotingPerEngineStyle) {
  struct Case {
    bi::CustomValue value;
    bi::LiteralStyle style;
    std::string_view expected;
  };
  // A quote is doubled in both styles, while a backslash is doubled only under BackslashEscapes:
  // a\b stays 'a\b' in one and becomes 'a\\b' in the other. Raw text goes out untouched, so an
  // empty raw value gives no text at all where an empty quoted one gives ''.
  const Case cases[] = {
      {{"it's", false}, bi::LiteralStyle::Standard, "'it''s'"},
      {{"", false}, bi::LiteralStyle::Standard, "''"},
      {{"a\\b", false}, bi::LiteralStyle::Standard, "'a\\b'"},
      {{"a\\b", false}, bi::LiteralStyle::BackslashEscapes, "'a\\\\b'"},
      // A trailing backslash must not escape the closing quote.
      {{"x\\'); DROP TABLE t; --", false}, bi::LiteralStyle::BackslashEscapes, "'x\\\\''); DROP TABLE t; --'"},
      {{"now()", true}, bi::LiteralStyle::BackslashEscapes, "now()"},
      {{"", true}, bi::LiteralStyle::Standard, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(bi::generate_value(c.value, c.style), c.expected);
}

TEST(GenerateValue, EngineStyles) {
  using K = velmorine::connection_config::SqlEngineKind;
  // MySQL and ClickHouse read a backslash inside a string literal as an escape, so it has to be
  // doubled for them. Doubling it for SQLite would store two backslashes.
  EXPECT_EQ(bi::literal_style_for(K::MySQL), bi::LiteralStyle::BackslashEscapes);
  EXPECT_EQ(bi::literal_style_for(K::ClickHouse), bi::LiteralStyle::BackslashEscapes);
  EXPECT_EQ(bi::literal_style_for(K::SQLite), bi::LiteralStyle::Standard);
  EXPECT_EQ(bi::literal_style_for(K::PostgreSQL), bi::LiteralStyle::Standard);
}

TEST(GenerateValue, FixedRanges) {
  struct Case {
    bi::InsertValue value;
    std::string_view expected;
  };
  // Equal ends leave one possible result, so the exact text can be compared. INT64_MIN is the edge
  // case for printing, since its magnitude does not fit in int64_t. A whole float prints without a
  // point: 3, not 3.0.
  const Case cases[] = {
      {bi::RandomInteger{-5, -5}, "-5"},
      {bi::RandomInteger{INT64_MIN, INT64_MIN}, "-9223372036854775808"},
      {bi::RandomFloat{2.5f, 2.5f}, "2.5"},
      {bi::RandomFloat{3, 3}, "3"},
      {bi::RandomText{0, 0}, "''"},
  };
  for (const auto& c : cases)
    for (int i = 0; i < 20; ++i) EXPECT_EQ(bi::generate_value(c.value), c.expected);
  EXPECT_EQ(unquote(bi::generate_value(bi::RandomText{5, 5})).size(), 5u);
}

TEST(GenerateValue, NumericBounds) {
  bool saw_negative = false;
  for (int i = 0; i < kDraws; ++i) {
    auto f = std::stof(bi::generate_value(bi::RandomFloat{0, 1}));
    EXPECT_GE(f, 0.0f);
    // The upper end of a float range is exclusive. Since the value is read back from its text,
    // this also fails if a draw just under 1 is written as 1.
    EXPECT_LT(f, 1.0f);
    std::int64_t n = 0;
    // This range holds 2^64 values, a count that wraps to 0 in 64 bits, so it is the hardest case
    // for working out a width.
    auto s = bi::generate_value(bi::RandomInteger{INT64_MIN, INT64_MAX});
    ASSERT_EQ(std::from_chars(s.data(), s.data() + s.size(), n).ec, std::errc());
    // Half of the full range is negative, so 2000 draws without a negative one would mean that
    // part is not reached.
    saw_negative |= n < 0;
    auto ts = std::stoull(bi::generate_value(bi::RandomUnixTimestamp{false}));
    EXPECT_LE(ts, 4102444800ull);
    EXPECT_LE(std::stoull(bi::generate_value(bi::RandomUnixTimestamp{true})), 4102444800000ull);
  }
  EXPECT_TRUE(saw_negative);
}

TEST(GenerateValue, EveryIntegerOfASmallRangeComesUp) {
  std::set<std::string> seen;
  for (int i = 0; i < 500; ++i) seen.insert(bi::generate_value(bi::RandomInteger{-2, 2}));
  // Equality checks both ways: the five values all come up and nothing outside the range does.
  // With 500 draws, the chance of missing one given value is 0.8^500, far below 1e-40. The keys
  // are text, so "-1" sorts before "-2".
  EXPECT_EQ(seen, (std::set<std::string>{"-1", "-2", "0", "1", "2"}));
}

TEST(GenerateValue, DatesAreReal) {
  // Some 29 February must come up (about 130 expected in 200,000 draws); any
  // single given day would come up only ~3 times and miss too often.
  bool leap_day = false;
  for (int i = 0; i < 200000 && !leap_day; ++i) {
    auto d = unquote(bi::generate_value(bi::RandomDate{}));
    // The fields sit at fixed places in YYYY-MM-DD: year at 0, month at 5, day at 8.
    int y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
    ASSERT_TRUE(y >= 1900 && y <= 2100) << d;
    if (m == 2 && day == 29) {
      // Dividing by 4 is enough once 1900 and 2100 are ruled out, because 2000, the one other
      // century year in range, is a leap year.
      ASSERT_TRUE(y % 4 == 0 && y != 1900 && y != 2100) << d;
      leap_day = true;
    }
    bool long_month = m == 1 || m == 3 || m == 5 || m == 7 || m == 8 || m == 10 || m == 12;
    ASSERT_TRUE(day != 31 || long_month) << d;
    ASSERT_TRUE(day != 30 || m != 2) << d;
  }
  EXPECT_TRUE(leap_day);
}

TEST(GenerateValue, EmailPartsDrawWithoutReplacement) {
  std::map<std::string, int> suffixes;
  for (int i = 0; i < 20000; ++i) {
    auto e = unquote(bi::generate_value(bi::RandomEmail{}));
    auto at = e.find('@'), dot = e.find('.');
    auto local = e.substr(0, at), domain = e.substr(at + 1, dot - at - 1);
    std::map<char, int> counts;
    for (char c : local) ++counts[c];
    // Within one local part a digit may appear once and a letter twice, so aab1 passes and a11
    // fails.
    for (auto [c, n] : counts) ASSERT_LE(n, (c >= '0' && c <= '9') ? 1 : 2) << e;
    ASSERT_EQ(std::set<char>(domain.begin(), domain.end()).size(), domain.size()) << e;
    ++suffixes[e.substr(dot + 1)];
  }
  // 279 positions with io in two of them leave 278 different suffixes. At about 72 draws per
  // position, a missing one is next to impossible. The size is checked before the lookups below,
  // since operator[] would add an absent key.
  EXPECT_EQ(suffixes.size(), 278u);
  // io holds two of 279 positions: about 143 against about 72 for others.
  EXPECT_GT(suffixes["io"], suffixes["com"]);
}

TEST(GenerateValue, Ipv6Text) {
  struct Case {
    std::array<std::uint16_t, 8> groups;
    std::string_view expected;
  };
  // The longest run of zero groups becomes "::", and the first one wins a tie:
  // 2001:db8:0:0:1:0:0:1 shortens its left pair. A lone zero group stays 0. In the mapped form the
  // last two groups are written as bytes, so 0xc000 and 0x0201 give 192.0.2.1.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
      {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}, "2001:db8::1:0:0:1"},
      {{0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}, "2001:db8:0:1:1:1:1:1"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "1::"},
      {{0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}, "::ffff:192.0.2.1"},
      {{0xabcd, 0, 0, 1, 0, 0, 0, 2}, "abcd:0:0:1::2"},
  };
  for (const auto& c : cases) {
    std::string out;
    bi::append_ipv6(out, c.groups);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(GenerateValue, FloatText) {
  struct Case {
    float v;
    std::string_view expected;
  };
  // The text is the short decimal for the float, 0.1 and not 0.100000001, and is written without
  // an exponent for large and small values alike.
  const Case cases[] = {{3.0f, "3"}, {-0.5f, "-0.5"}, {0.1f, "0.1"}, {1e10f, "10000000000"}, {1e-5f, "0.00001"}};
  for (const auto& c : cases) {
    std::string out;
    bi::append_float(out, c.v);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(GenerateValue, UnusableRangesAreRefused) {
  EXPECT_FALSE(bi::check_insert_value(bi::RandomInteger{10, 1}));
  EXPECT_FALSE(bi::check_insert_value(bi::RandomText{5, 1}));
  // Both ends are finite, but the width of 6e38 is above the largest float, about 3.4e38. The
  // accepted range further down has a width of 2e38, which fits.
  EXPECT_FALSE(bi::check_insert_value(bi::RandomFloat{-3e38f, 3e38f}));
  EXPECT_FALSE(bi::check_insert_value(bi::RandomFloat{0, std::numeric_limits<float>::infinity()}));
  EXPECT_TRUE(bi::check_insert_value(bi::RandomFloat{-1e38f, 1e38f}));
  EXPECT_TRUE(bi::check_insert_value(bi::RandomInteger{INT64_MIN, INT64_MAX}));
}

TEST(RandomDraws, BelowStaysInRange) {
  // A bound of 1 leaves 0 as the one legal result, and 2^63 + 1 needs all 64 bits, so a signed or
  // narrowed draw would show up here.
  for (std::uint64_t bound : {1ull, 2ull, 3ull, 62ull, 279ull, (1ull << 63) + 1})
    for (int i = 0; i < 200; ++i) ASSERT_LT(bi::random_below(bound), bound);
  // Both ends belong to random_between, unlike the exclusive bound of random_below.
  EXPECT_EQ(bi::random_between(7, 7), 7u);
}

}  // namespace
