// The rows of a column-based row set, made while its columns are read, one
// column after another: each value becomes a cell of its row as it arrives,
// so the page never exists twice (as columns and as rows), and every row and
// cell made is counted against the reply's bound at once.
//
//   ColumnRowsBuilder build(bound, announced_columns);
//   // for each TColumn: its member, then its values and bitmap
//   build.begin_member(ColumnRows::Kind::Text);
//   if (!build.value(cell::CellValue(text))) ...;  // the bound is passed
//   build.nulls(bitmap);
//   if (!build.end_column()) ...;
//   ColumnRows rows = std::move(build).finish();
#pragma once

#include <engines/databricks/codec.hpp>
#include <engines/databricks/records.hpp>

#include <algorithm>
#include <cstddef>
#include <string>

namespace velmorine::engines::databricks {

// Room made up front for a row's cells: a count is the server's word (one
// announcing millions must not reserve them), and more cells still fit as
// they come.
inline constexpr std::size_t max_reserved_cells = 1024;

class ColumnRowsBuilder {
 public:
  // `width`: the cells each row has room for, one per announced column.
  ColumnRowsBuilder(RowBound& bound, std::size_t width)
      : bound_(bound), width_(std::min(width, max_reserved_cells)) {}

  // A member of the current column's union: the last one read decides, so
  // the values an earlier member placed are taken back out of the rows.
  void begin_member(ColumnRows::Kind kind);
  // The next list of the member's values announces up to `count` values.
  void expect(std::size_t count);
  // The member's next value; false once the bound is passed.
  bool value(cell::CellValue cell);
  void nulls(std::string bitmap) { nulls_ = std::move(bitmap); }
  // The column is read: its null positions become null cells, and a row it
  // has no value for gets a null cell (a short column unless marked null).
  // False once the bound is passed.
  bool end_column();

  ColumnRows finish() && { return std::move(out_); }

 private:
  bool null_at(std::size_t i) const {
    return i / 8 < nulls_.size() && (static_cast<unsigned char>(nulls_[i / 8]) >> (i % 8)) & 1;
  }

  RowBound& bound_;
  std::size_t width_;
  ColumnRows out_;
  std::size_t column_ = 0;  // the index of the column being read
  std::size_t values_ = 0;  // its values so far
  ColumnRows::Kind kind_ = ColumnRows::Kind::Text;  // no member: an empty text column
  bool member_seen_ = false;
  std::string nulls_;
};

}  // namespace velmorine::engines::databricks
