/*
 * Tests that rows appended as arrays of pointers and lengths come back as typed cells when
 * converted by index. The tests describe the columns, append raw text, then convert into one
 * reused row. Between them they cover NULLs, failing values, access after earlier rows are
 * released, and values of very different lengths.
 */
#include <mysql/text_rows.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmorine;
using namespace velmorine::mysql;
using cell::CellValue;

namespace {

// The types are protocol codes: 3 is int, 5 double, 8 bigint and 253 varchar.
ColumnInfo col(std::uint8_t type, std::uint16_t flags = 0) { return {type, flags, 0}; }

// One row of the store: the values (nullptr for NULL) and their lengths.
void add(TextRows& rows, const std::vector<const char*>& values) {
  std::vector<unsigned long> lengths;
  // NULL and the empty string both get length 0, so only the null pointer tells them apart.
  // Lengths stop at the first zero byte, so values holding one cannot be added this way.
  for (const char* v : values) lengths.push_back(v ? std::char_traits<char>::length(v) : 0);
  rows.append(values.data(), lengths.data());
}

}  // namespace

TEST(MySqlTextRows, RowsConvertAsTheWholeResultWouldIntoOneReusedRow) {
  TextRows rows({col(3), col(253), col(5)});
  add(rows, {"7", "h\xC3\xA9", "1.5"});
  add(rows, {nullptr, "", nullptr});
  add(rows, {"-2", "a long text that does not fit a short string's own room", "3"});
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<cell::Row> want = {
      {CellValue(std::int32_t{7}), CellValue("h\xC3\xA9"), CellValue(1.5)},
      {CellValue(), CellValue(""), CellValue()},
      {CellValue(std::int32_t{-2}), CellValue("a long text that does not fit a short string's own room"), CellValue(3.0)},
  };
  // One row serves all conversions, so old cells must be replaced in full: the 7 of the first row
  // gives way to NULL, then to -2.
  cell::Row row;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_TRUE(rows.convert(i, row)) << i;
    EXPECT_EQ(row, want[i]) << i;
  }
}

TEST(MySqlTextRows, ABadValueFailsWithTheConversionsOwnText) {
  TextRows rows({col(3), col(253)});
  add(rows, {"1", "ok"});
  // Appending does not check the bytes; the FF at index 1 is reported only when this row is
  // converted.
  add(rows, {"1", "a\xff"});
  add(rows, {"x", "ok"});
  cell::Row row;
  EXPECT_TRUE(rows.convert(0, row));
  auto bad_text = rows.convert(1, row);
  ASSERT_FALSE(bad_text);
  EXPECT_EQ(bad_text.error().message(), "invalid UTF-8: invalid utf-8 sequence of 1 bytes from index 1");
  auto bad_int = rows.convert(2, row);
  ASSERT_FALSE(bad_int);
  EXPECT_EQ(bad_int.error().message(), "parse int: invalid digit found in string");
}

TEST(MySqlTextRows, ManyRowsFillSeveralBlocksAndTheLaterOnesSurviveReleasingTheFirst) {
  TextRows rows({col(8), col(253)});
  const std::string text(200, 'x');
  constexpr std::size_t kRows = 100000;  // about 21 MB: several full blocks
  for (std::size_t i = 0; i < kRows; ++i) {
    // This string dies with each pass, so the later checks hold only if the store keeps its own
    // copy.
    const std::string n = std::to_string(i);
    const char* values[] = {n.c_str(), text.c_str()};
    const unsigned long lengths[] = {n.size(), text.size()};
    rows.append(values, lengths);
  }
  // Released rows keep their numbers: row 50000 is still asked for as 50000, and nothing below it
  // is converted afterwards.
  rows.release_before(kRows / 2);
  cell::Row row;
  for (std::size_t i = kRows / 2; i < kRows; i += 997) {
    ASSERT_TRUE(rows.convert(i, row));
    EXPECT_EQ(row[0], CellValue(static_cast<std::int64_t>(i)));
    EXPECT_EQ(row[1], CellValue(text));
  }
}

// A length is one byte below 251 and longer from there: each size class
// round-trips, a NULL beside it, in order and out of order.
TEST(MySqlTextRows, ValuesOfEveryLengthClassComeBackWhole) {
  TextRows rows({col(253), col(253)});
  // Apart from 0, the sizes sit in pairs on both sides of a limit: 250 and 251, then the largest
  // two-byte and three-byte numbers and their successors.
  const std::vector<std::size_t> sizes = {0, 250, 251, 65535, 65536, (1u << 24) - 1, 1u << 24};
  std::vector<std::string> texts;
  // Each text repeats its own letter, so a mixed-up row would differ in content as well as in
  // length.
  for (std::size_t n : sizes) texts.push_back(std::string(n, static_cast<char>('a' + texts.size())));
  for (const std::string& t : texts) {
    const char* values[] = {t.c_str(), nullptr};
    const unsigned long lengths[] = {t.size(), 0};
    rows.append(values, lengths);
  }
  cell::Row row;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(rows.convert(i, row)) << i;
    EXPECT_EQ(row, (cell::Row{CellValue(texts[i]), CellValue()})) << i;
  }
  // The test comes before the decrement, so the body sees 6 down to 0 and the unsigned index never
  // wraps inside it.
  for (std::size_t i = texts.size(); i-- > 0;) {
    ASSERT_TRUE(rows.convert(i, row)) << i;
    EXPECT_EQ(row[0], CellValue(texts[i])) << i;
  }
}
