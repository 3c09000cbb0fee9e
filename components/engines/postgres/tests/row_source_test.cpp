// The PostgreSQL rows behind a cursor: each decoded when reached, and a row
// the decoder refuses failing there.
#include <engines/postgres/postgres.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace velmorine;
using cell::CellValue;

namespace {

// A DataRow body: the value count, then each value's length and bytes.
std::vector<std::uint8_t> data_row(const std::vector<std::string>& values) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(values.size() >> 8), static_cast<std::uint8_t>(values.size())};
  for (const auto& v : values) {
    const auto n = static_cast<std::uint32_t>(v.size());
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

std::vector<cell::Row> drain(database::RowCursor& cursor, std::optional<database::DatabaseError>& failed) {
  std::vector<cell::Row> out;
  for (;;) {
    auto row = cursor.next();
    if (!row) {
      failed = row.error();
      return out;
    }
    if (!*row) return out;
    out.push_back(**row);
  }
}

}  // namespace

// Past the point where raw blocks are released, a value the decoder refuses
// fails with the decoder's text; the cursor is spent then.
TEST(RowCursor, PostgresRowsDecodeUntilARefusedValue) {
  pgsq::RowSet set;
  set.columns = {pgsq::PgColumn{"n", {pgsq::PgColumnType::Known{23}}, 23, true},
                 pgsq::PgColumn{"t", {pgsq::PgColumnType::Known{25}}, 25, true}};
  constexpr int kRows = 5000, kBad = 4321;
  for (int i = 0; i < kRows; ++i) {
    ASSERT_TRUE(set.rows.append(data_row({i == kBad ? "x" : std::to_string(i), std::string(i % 40, 't')})));
  }
  database::RowCursor cursor = engines::postgres::row_cursor(std::move(set));
  EXPECT_EQ(cursor.size(), static_cast<std::size_t>(kRows));
  std::optional<database::DatabaseError> failed;
  const auto rows = drain(cursor, failed);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kBad));
  for (int i : {0, 1023, 1024, kBad - 1}) {
    EXPECT_EQ(rows[i], (cell::Row{CellValue(std::int32_t(i)), CellValue(std::string(i % 40, 't'))})) << i;
  }
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, database::DatabaseErrorKind::Engine);
  EXPECT_EQ(failed->message(), "Parse int: invalid digit found in string (column \"n\")");
  EXPECT_EQ(cursor.next().value(), nullptr);
}
