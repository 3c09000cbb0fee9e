// The row cursor: rows in order from either source, and a row its engine's
// source refuses failing where it is reached.
#include <database/row_cursor.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace velmorine;
using cell::CellValue;

namespace {

// Reads until the end or the first error and returns the rows read before it. A clean end leaves
// `failed` untouched, so callers pass it in empty.
std::vector<cell::Row> drain(database::RowCursor& cursor, std::optional<database::DatabaseError>& failed) {
  std::vector<cell::Row> out;
  for (;;) {
    auto row = cursor.next();
    if (!row) {
      failed = row.error();
      return out;
    }
    if (!*row) return out;
    // The row is copied because the pointer may lead to storage that the source overwrites on its
    // next call.
    out.push_back(**row);
  }
}

}  // namespace

TEST(RowCursor, CellRowsComeOutInOrder) {
  // The empty middle row must come out as a row, since the end is marked by a null pointer and not
  // by a row without cells.
  const cell::Rows rows = {{CellValue("a"), CellValue(std::int32_t{1})}, {}, {CellValue()}};
  database::RowCursor cursor{cell::Rows(rows)};
  EXPECT_EQ(cursor.size(), 3u);
  std::optional<database::DatabaseError> failed;
  EXPECT_EQ(drain(cursor, failed), rows);
  EXPECT_FALSE(failed);
  EXPECT_EQ(cursor.next().value(), nullptr) << "stays at the end";
  EXPECT_EQ(database::RowCursor().next().value(), nullptr);
}

// An engine's own source: its rows until it refuses one, then nothing.
class CountingSource final : public database::RowSource {
 public:
  // Counts the refused row too: three announced, two delivered.
  std::size_t size() const override { return 3; }
  Result<const cell::Row*, database::DatabaseError> next() override {
    // Tested first because next_ stays at 2 after the refusal; without it each further call would
    // fail again instead of reporting the end.
    if (spent_) return nullptr;
    if (next_ == 2) {
      spent_ = true;
      return fail(database::DatabaseError::engine("row 2 refused"));
    }
    row_ = {CellValue(std::int64_t(next_++))};
    return &row_;
  }

 private:
  std::size_t next_ = 0;
  bool spent_ = false;
  cell::Row row_;
};

TEST(RowCursor, AnEngineSourceFailsWhereItRefuses) {
  database::RowCursor cursor{std::make_unique<CountingSource>()};
  EXPECT_EQ(cursor.size(), 3u);
  std::optional<database::DatabaseError> failed;
  EXPECT_EQ(drain(cursor, failed), (cell::Rows{{CellValue(std::int64_t{0})}, {CellValue(std::int64_t{1})}}));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message(), "row 2 refused");
  EXPECT_EQ(cursor.next().value(), nullptr);
}
