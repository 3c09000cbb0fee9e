// The rows of one result set as the server sent them: every DataRow body is
// copied once into large shared blocks, so a million-row result costs a few
// hundred allocations instead of two per row, and a cell is a slice of its
// row's body. Each body is checked when it is appended, so reading it back
// never steps outside it.
#pragma once

#include <pgsq/error.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmorine::pgsq {

// One row: a view of a checked DataRow body (16-bit value count, then per
// value a 32-bit length, -1 for SQL NULL, and that many bytes).
class RawRow {
 public:
  using Cell = std::optional<std::string_view>;  // nothing: SQL NULL

  // Walks the values in order.
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Cell;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Cell;

    iterator(const std::uint8_t* at, std::size_t left) : at_(at), left_(left) {}
    Cell operator*() const {
      const std::int32_t length = read_length(at_);
      if (length < 0) return std::nullopt;
      return std::string_view(reinterpret_cast<const char*>(at_ + 4), static_cast<std::size_t>(length));
    }
    iterator& operator++() {
      const std::int32_t length = read_length(at_);
      at_ += 4 + (length < 0 ? 0 : static_cast<std::size_t>(length));
      --left_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return left_ == other.left_; }

   private:
    const std::uint8_t* at_;
    std::size_t left_;
  };

  explicit RawRow(const std::uint8_t* body) : body_(body) {}

  std::size_t size() const { return static_cast<std::size_t>((body_[0] << 8) | body_[1]); }
  iterator begin() const { return {body_ + 2, size()}; }
  iterator end() const { return {nullptr, 0}; }

  // Value `i` (a walk from the first value; decoding uses the iterator).
  Cell cell(std::size_t i) const;
  bool is_null(std::size_t i) const { return !cell(i); }
  // The value's bytes; empty for NULL.
  std::string_view text(std::size_t i) const { return cell(i).value_or(std::string_view()); }

  static std::int32_t read_length(const std::uint8_t* p) {
    return static_cast<std::int32_t>((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                     (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]));
  }

 private:
  const std::uint8_t* body_;
};

namespace detail {
// Large row blocks are anonymous mappings of their own, so that releasing one
// gives its memory back at once, or to the next large result or reply that
// fills such a block (runtime::unmap_filled); a freed heap block of that size
// would mostly stay resident while the converted rows grow beside it.
struct RawBlockFree {
  std::size_t mapped = 0;  // the mapping's length; 0 for a heap block
  void operator()(std::uint8_t* bytes) const;
};
}  // namespace detail

class RawRows {
 public:
  RawRows() = default;
  RawRows(RawRows&&) noexcept = default;
  RawRows& operator=(RawRows&&) noexcept = default;
  RawRows(const RawRows& other);
  RawRows& operator=(const RawRows& other);

  // Copies one DataRow body in; a body whose lengths do not add up to its
  // size is refused (`PgWire`) and nothing is added.
  Result<void, PgsqError> append(std::span<const std::uint8_t> body);

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  RawRow operator[](std::size_t i) const { return RawRow(rows_[i]); }
  RawRow at(std::size_t i) const;

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = RawRow;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = RawRow;
    explicit iterator(const std::uint8_t* const* at) : at_(at) {}
    RawRow operator*() const { return RawRow(*at_); }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    const std::uint8_t* const* at_;
  };
  iterator begin() const { return iterator(rows_.data()); }
  iterator end() const { return iterator(rows_.data() + rows_.size()); }

  // Frees the blocks that hold only rows before `row`, so that a caller
  // converting the rows in order holds the raw bytes and its converted
  // values together for one block at most. Rows before `row` must not be
  // read afterwards. The last block is kept, since rows may still be
  // appended into it.
  void release_before(std::size_t row);

 private:
  struct Block {
    std::unique_ptr<std::uint8_t[], detail::RawBlockFree> bytes;
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::size_t end_row = 0;  // one past the last row that lives in it
  };
  std::uint8_t* reserve(std::size_t n);

  std::vector<Block> blocks_;
  std::size_t released_ = 0;  // blocks already freed, from the front
  std::vector<const std::uint8_t*> rows_;
};

// Nothing when `body` is a well-formed DataRow body; the `PgWire` error
// otherwise ("malformed DataRow message", or a value that runs past the end).
Result<void, PgsqError> check_data_row_body(std::span<const std::uint8_t> body);

}  // namespace velmorine::pgsq
