// The rows of a text result as the server sent them, copied once into large
// shared blocks, with what converts each column. A reader converts one row at
// a time into a row it reuses, so a large result is held about once as its
// bytes, not as a cell record and a string per value beside them.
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
  std::size_t size() const { return rows_.size(); }

  // Copies one row in: a value per column, nullptr for NULL. Throws
  // std::bad_alloc when no memory is left, as a vector growing would.
  void append(const char* const* values, const unsigned long* lengths);

  // Row `i` converted into `into` (resized to the column count; its cells'
  // storage is reused). The error is the value's, as the whole-result
  // conversion gives it.
  Result<void, MySqlValueError> convert(std::size_t i, cell::Row& into) const;

  // Frees the blocks that hold only rows before `row`; those rows must not
  // be read afterwards.
  void release_before(std::size_t row);

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[], detail::TextBlockFree> bytes;
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::size_t end_row = 0;  // one past the last row that lives in it
  };
  std::uint8_t* reserve(std::size_t n);

  std::vector<ColumnInfo> columns_;
  std::vector<Conversion> how_;
  std::vector<Block> blocks_;
  std::size_t released_ = 0;
  std::vector<const std::uint8_t*> rows_;  // each: per value a 32-bit length (all ones: NULL), then its bytes
};

}  // namespace velmorine::mysql
