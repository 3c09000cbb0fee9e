// The PostgreSQL rows behind a cursor, and handed to a sink: each decoded
// when reached, and a row the decoder refuses failing there.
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

namespace {

struct Collect final : database::RowSink {
  std::vector<cell::Row> rows;
  void add_row(const cell::Row& row) override { rows.push_back(row); }
};

}  // namespace

// Rows handed to a sink in two steps, as the exchange shows them and then
// when it is over: every row once, in order, until the decoder refuses one;
// the refusal is reported at the end and nothing after it is handed over.
TEST(RowsToSink, ConvertsWhatArrivesAndTheRestAtTheEnd) {
  const std::vector<pgsq::PgColumn> columns = {pgsq::PgColumn{"n", {pgsq::PgColumnType::Known{23}}, 23, true},
                                               pgsq::PgColumn{"t", {pgsq::PgColumnType::Known{25}}, 25, true}};
  for (const int bad : {-1, 10, 3000, 4999}) {
    constexpr int kRows = 5000, kShown = 2500;
    Collect sink;
    engines::postgres::RowsToSink rows(sink);
    rows.begin(columns);
    pgsq::RowSet set{columns, {}};
    for (int i = 0; i < kRows; ++i) {
      ASSERT_TRUE(set.rows.append(data_row({i == bad ? "x" : std::to_string(i), std::string(i % 40, 't')})));
      if (i + 1 == kShown) rows.arrived(set.rows);
    }
    const auto refused = rows.finish(set);
    const std::size_t expected = bad < 0 ? kRows : static_cast<std::size_t>(bad);
    ASSERT_EQ(sink.rows.size(), expected) << bad;
    for (std::size_t i = 0; i < expected; ++i) {
      ASSERT_EQ(sink.rows[i], (cell::Row{CellValue(std::int32_t(i)), CellValue(std::string(i % 40, 't'))})) << i;
    }
    EXPECT_EQ(refused.has_value(), bad >= 0) << bad;
    if (refused) {
      EXPECT_EQ(engines::postgres::pgsq_decode_error(*refused).message(),
                "Parse int: invalid digit found in string (column \"n\")");
    }
    EXPECT_TRUE(set.rows.empty());
  }
}
