// The rows of a text result as the server sent them, copied once into large
// shared blocks, with what converts each column. A reader converts one row at
// a time into a row it reuses, so a large result is held about once as its
// bytes, not as a cell record and a string per value beside them.
//
// Each value is its bytes behind a length of one byte when short (as on the
// wire), and rows follow one another with no record of where each starts but
// one every so many rows: every byte stored is a page first written while the
// result arrives, and on a large result those first writes are most of the
// cost of holding it. Reading in order walks from one row to the next.
#pragma once

#include <cell/cell_value.hpp>
#include <mysql/error.hpp>
#include <mysql/values.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmorine::mysql {

namespace detail {
// Large blocks are mappings of their own (runtime::map_for_filling), so one
// given back serves the next large result or reply without fresh pages.
struct TextBlockFree {
  std::size_t mapped = 0;  // the mapping's length; 0 for a heap block
  void operator()(std::uint8_t* bytes) const;
};
}  // namespace detail

class TextRows {
 public:
  TextRows() = default;
  TextRows(std::vector<ColumnInfo> columns);
  TextRows(TextRows&&) noexcept = default;
  TextRows& operator=(TextRows&&) noexcept = default;

  std::size_t columns() const { return columns_.size(); }
  std::size_t size() const { return count_; }

  // Copies one row in: a value per column, nullptr for NULL. Throws
  // std::bad_alloc when no memory is left, as a vector growing would.
  void append(const char* const* values, const unsigned long* lengths);

  // Row `i` converted into `into` (resized to the column count; its cells'
  // storage is reused). The error is the value's, as the whole-result
  // conversion gives it. Rows read in order are found at once; any other is
  // walked to from the nearest row whose place is kept.
  Result<void, MySqlValueError> convert(std::size_t i, cell::Row& into);

  // Frees the blocks that hold only rows before `row`; those rows must not
  // be read afterwards.
  void release_before(std::size_t row);

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[], detail::TextBlockFree> bytes;
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::size_t first_row = 0;
    std::size_t end_row = 0;  // one past the last row that lives in it
  };
  // Where a row starts: one every kAnchorEvery rows and at each block's first
  // row, so that a walk between two never leaves its block.
  struct Anchor {
    std::size_t row;
    std::size_t block;
    const std::uint8_t* at;
  };
  std::uint8_t* reserve(std::size_t n);
  // Places the reader at row `i`.
  void seek(std::size_t i);
  const std::uint8_t* skip_row(const std::uint8_t* at) const;

  std::vector<ColumnInfo> columns_;
  std::vector<Conversion> how_;
  std::vector<Block> blocks_;
  std::size_t released_ = 0;
  std::size_t count_ = 0;
  std::vector<Anchor> anchors_;
  // The reader's place: the row it reads next, its block and its first byte.
  std::size_t read_row_ = 0;
  std::size_t read_block_ = 0;
  const std::uint8_t* read_at_ = nullptr;
};

}  // namespace velmorine::mysql
