#include "column_rows.hpp"

#include <http/held_rows.hpp>

#include <algorithm>

namespace velmorine::engines::databricks {

namespace {

// Appends the cell; what the row holds grows by the cell's own memory and by
// any room the row had to add.
std::size_t push_counted(cell::Row& row, cell::CellValue cell) {
  const std::size_t room = row.capacity();
  const std::size_t owned = http::held_bytes(cell) - sizeof(cell::CellValue);
  row.push_back(std::move(cell));
  return owned + (row.capacity() - room) * sizeof(cell::CellValue);
}

}  // namespace

void ColumnRowsBuilder::begin_member(ColumnRows::Kind kind) {
  if (member_seen_) {
    if (column_ == 0) out_.rows.clear();
    for (auto& row : out_.rows) row.resize(column_);
  }
  member_seen_ = true;
  kind_ = kind;
  values_ = 0;
  nulls_.clear();
}

void ColumnRowsBuilder::expect(std::size_t count) {
  // The first column makes the rows. Room is made for no more than a page
  // asks for: the count is the server's word, and more rows still fit as
  // they come.
  if (column_ == 0) out_.rows.reserve(out_.rows.size() + std::min<std::size_t>(count, fetch_max_rows));
}

bool ColumnRowsBuilder::value(cell::CellValue cell) {
  const std::size_t i = values_++;
  if (column_ == 0) {
    cell::Row row;
    row.reserve(width_);
    row.push_back(std::move(cell));
    const std::size_t held = http::held_bytes(row);
    out_.rows.push_back(std::move(row));
    return bound_.add(held);
  }
  // Values past the first column's count are read and left out.
  if (i >= out_.rows.size()) return true;
  return bound_.add(push_counted(out_.rows[i], std::move(cell)));
}

bool ColumnRowsBuilder::end_column() {
  const std::size_t rows = out_.rows.size();
  const std::size_t placed = std::min(values_, rows);
  for (std::size_t i = 0; i < placed; ++i)
    if (null_at(i)) out_.rows[i][column_] = cell::CellValue();
  bool within = true;
  for (std::size_t i = placed; i < rows && within; ++i) {
    if (!null_at(i) && !out_.short_column)
      out_.short_column = "Column " + std::to_string(column_) + " holds " + std::to_string(values_) + " values for " +
                          std::to_string(rows) + " rows";
    within = bound_.add(push_counted(out_.rows[i], cell::CellValue()));
  }
  out_.kinds.push_back(kind_);
  ++column_;
  values_ = 0;
  kind_ = ColumnRows::Kind::Text;
  member_seen_ = false;
  nulls_.clear();
  return within;
}

}  // namespace velmorine::engines::databricks
