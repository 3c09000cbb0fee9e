// The row store of a result set: checked bodies, cells read back in place,
// blocks released behind a converting reader.
#include <pgsq/client.hpp>
#include <pgsq/decode.hpp>
#include <pgsq/raw_rows.hpp>

#include "support/fake_server.hpp"

#include <gtest/gtest.h>

using namespace velmorine;
using namespace velmorine::pgsq;
using namespace velmorine::pgsq::testing;

namespace {

// The body of a DataRow frame built by the wire helpers.
std::vector<std::uint8_t> body_of(const std::string& frame) { return {frame.begin() + 5, frame.end()}; }
std::vector<std::uint8_t> raw(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(RawRows, CellsReadBackInPlace) {
  RawRows rows;
  ASSERT_TRUE(rows.append(body_of(data_row({"12", nullptr, ""}))));
  ASSERT_TRUE(rows.append(body_of(data_row({}))));
  ASSERT_EQ(rows.size(), 2u);
  RawRow first = rows[0];
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first.text(0), "12");
  EXPECT_TRUE(first.is_null(1));
  EXPECT_FALSE(first.is_null(2));
  EXPECT_EQ(first.cell(2), std::optional<std::string_view>(""));
  std::vector<RawRow::Cell> walked(first.begin(), first.end());
  EXPECT_EQ(walked, (std::vector<RawRow::Cell>{"12", std::nullopt, ""}));
  EXPECT_EQ(rows.at(1).size(), 0u);
  EXPECT_THROW(rows.at(2), std::out_of_range);
}

TEST(RawRows, MalformedBodiesAreRefusedAndNothingIsAdded) {
  struct Case {
    std::string body;
    const char* error;
  } cases[] = {
      {"", "pgwire error: malformed DataRow message"},
      {be16(-1), "pgwire error: malformed DataRow message"},
      {be16(2) + be32(-1), "pgwire error: malformed DataRow message"},  // fewer length words than values
      {be16(1) + be32(5) + "abc", "pgwire error: DataRow value runs past the end of the message"},
      {be16(1) + be32(1) + "ab", "pgwire error: malformed DataRow message"},  // bytes left over
  };
  for (const auto& c : cases) {
    RawRows rows;
    auto r = rows.append(raw(c.body));
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_TRUE(rows.empty());
  }
}

// Enough rows for many blocks, one value larger than any block: every cell
// survives the growth, a copy and the releasing conversion.
TEST(RawRows, ManyBlocksCopiesAndReleasingDecode) {
  RowSet set;
  set.columns = {PgColumn{"n", {PgColumnType::Known{23}}, 23, true}, PgColumn{"t", {PgColumnType::Known{25}}, 25, true}};
  const std::string big(700 * 1024, 'b');
  constexpr int kRows = 50000;
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_TRUE(set.rows.append(body_of(data_row({n.c_str(), i == 777 ? big.c_str() : "x"}))));
  }
  RawRows copy = set.rows;
  ASSERT_EQ(copy.size(), static_cast<std::size_t>(kRows));
  EXPECT_EQ(copy[777].text(1).size(), big.size());
  EXPECT_EQ(copy[kRows - 1].text(0), std::to_string(kRows - 1));

  auto rows = take_decoded_rows(set);
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_EQ(rows->size(), static_cast<std::size_t>(kRows));
  EXPECT_TRUE(set.rows.empty());
  for (int i : {0, 776, 777, 778, kRows - 1}) {
    EXPECT_EQ((*rows)[i][0], cell::CellValue(std::int32_t(i)));
    EXPECT_EQ((*rows)[i][1], cell::CellValue(i == 777 ? big : std::string("x")));
  }
}

TEST(RawRows, MoreValuesThanColumnsIsAnError) {
  RowSet set;
  set.columns = {PgColumn{"n", {PgColumnType::Known{23}}, 23, true}};
  ASSERT_TRUE(set.rows.append(body_of(data_row({"1", "2"}))));
  EXPECT_FALSE(decode_rows(set));
  EXPECT_FALSE(take_decoded_rows(set));
  EXPECT_TRUE(set.rows.empty());
}

// A failing cell far into a large set: the error, and no rows left behind
// that point into freed blocks.
TEST(RawRows, ReleasingDecodeFailsCleanly) {
  RowSet set;
  set.columns = {PgColumn{"n", {PgColumnType::Known{23}}, 23, true}};
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(set.rows.append(body_of(data_row({i == 15000 ? "x" : "1"}))));
  auto rows = take_decoded_rows(set);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().message(), "Parse int: invalid digit found in string (column \"n\")");
  EXPECT_TRUE(set.rows.empty());
}

// Rows decoded one after another into the same row reuse its cells, whatever
// they held: each must come out as a fresh decode of its own values.
TEST(RawRows, DecodingIntoAReusedRowMatchesAFreshDecode) {
  const std::vector<PgColumn> columns = {PgColumn{"a", {PgColumnType::Named{"mood"}}, 90000, true},
                                         PgColumn{"b", {PgColumnType::Known{17}}, 17, true},
                                         PgColumn{"c", {PgColumnType::Known{23}}, 23, true},
                                         PgColumn{"d", {PgColumnType::Known{25}}, 25, true}};
  const std::string long_text(100, 'L'), bad_utf8 = "ok\xff\xfe", long_hex = "\\x" + std::string(64, 'a');
  const std::vector<std::vector<const char*>> bodies = {
      {long_text.c_str(), long_hex.c_str(), "1", "short"},
      {nullptr, "\\x00ff", nullptr, long_text.c_str()},
      {"x", nullptr, "-7", bad_utf8.c_str()},
      {bad_utf8.c_str(), "a\\\\b\\001", "3", nullptr},  // escape-format bytea
      {"y", "\\x0g"},                                     // refused: a bad hex digit
      {"z", long_hex.c_str()},                            // fewer values than the row held
      {long_text.c_str(), "\\x", "0", ""},
  };
  RawRows raw;
  for (const auto& b : bodies) ASSERT_TRUE(raw.append(body_of(data_row(b))));
  cell::Row reused;
  for (std::size_t r = 0; r < raw.size(); ++r) {
    cell::Row fresh;
    std::optional<PgsqDecodeError> fresh_error;
    std::size_t i = 0;
    for (const RawRow::Cell value : raw[r]) {
      auto v = decode_text_value(columns[i++], value);
      if (!v) {
        fresh_error = v.error();
        break;
      }
      fresh.push_back(std::move(*v));
    }
    auto ok = decode_row(columns, raw[r], reused);
    ASSERT_EQ(!ok, fresh_error.has_value()) << r;
    if (!ok) {
      EXPECT_EQ(ok.error().message(), fresh_error->message()) << r;
      continue;
    }
    EXPECT_EQ(reused, fresh) << r;
  }
}

// A whole row's failure to parse a number names the column it came in.
TEST(DecodeRow, ParseIntFailureNamesTheColumn) {
  const std::vector<PgColumn> columns = {PgColumn{"id", {PgColumnType::Known{25}}, 25, true},
                                         PgColumn{"amount", {PgColumnType::Known{23}}, 23, true}};
  RawRows raw;
  ASSERT_TRUE(raw.append(body_of(data_row({"a", "12x"}))));
  cell::Row row;
  auto ok = decode_row(columns, raw[0], row);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().message(), "Parse int: invalid digit found in string (column \"amount\")");
}
