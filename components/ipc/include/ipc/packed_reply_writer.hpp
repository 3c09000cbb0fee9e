// The `sql_select` and `sql_query` replies written one row at a time, for a
// caller that produces the rows one by one and never holds them all.
//
// The PackedValue form is count-prefixed (containers carry element counts,
// not byte lengths), so once the row count is known every byte can be written
// in order: each row is sized and then appended to a list of chunks, and
// `finish` turns the chunks into the reply. The bytes are exactly those of
// `write_select_reply` / `write_query_reply` for the same rows.
//
// A count that the 32-bit form cannot hold is remembered, not reported at
// once: writing stops there, later rows are ignored, and `finish` returns that
// first error (the same one the two-pass writer would give). A caller can thus
// go on converting its remaining rows and let its own conversion errors come
// first, as they do when all rows are converted before encoding.
#pragma once

#include <ipc/packed_chunks.hpp>
#include <ipc/packed_value.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmorine::ipc {

namespace detail {

// What both replies share: a chunked output that remembers the first count
// that did not fit, and the row list in it.
class RowListOutput {
 public:
  // Writes the row list's header; `add_row` must then be called `row_count`
  // times before the output is finished.
  void begin_rows(std::uint64_t row_count);
  // Rows whose count is not known yet: add_row then counts them, and the
  // caller writes the header in front of them once they are all in.
  void begin_rows_uncounted() { uncounted_ = true; }
  void add_row(const cell::Row& row);
  std::uint64_t rows_added() const { return rows_added_; }

  const std::optional<PackedError>& error() const { return error_; }
  // Records `e` unless an error is already there, and drops what was written.
  void set_error(const PackedError& e);
  PackedChunks& chunks() { return chunks_; }
  std::uint64_t rows_left() const { return rows_left_; }

 private:
  PackedChunks chunks_;
  std::optional<PackedError> error_;
  std::uint64_t rows_left_ = 0;
  std::uint64_t rows_added_ = 0;
  bool uncounted_ = false;
};

}  // namespace detail

class SelectReplyWriter {
 public:
  explicit SelectReplyWriter(std::uint64_t row_count);

  void add_row(const cell::Row& row) { out_.add_row(row); }

  // The reply, or the first count that did not fit. Every row must have been
  // added. The writer is empty afterwards.
  Result<std::vector<std::uint8_t>, PackedError> finish();
  // The same reply left in the chunks it was written in.
  Result<PackedChunks, PackedError> finish_chunks();

 private:
  detail::RowListOutput out_;
};

class QueryReplyWriter {
 public:
  QueryReplyWriter(const std::vector<cell::QueryColumn>& columns, std::uint64_t row_count);

  void add_row(const cell::Row& row) { out_.add_row(row); }

  // The reply with its last two pairs, or the first count that did not fit.
  // Every row must have been added. The writer is empty afterwards.
  Result<std::vector<std::uint8_t>, PackedError> finish(std::optional<std::uint64_t> rows_affected,
                                                        std::uint32_t duration);
  // The same reply left in the chunks it was written in.
  Result<PackedChunks, PackedError> finish_chunks(std::optional<std::uint64_t> rows_affected, std::uint32_t duration);

 private:
  detail::RowListOutput out_;
};

// The same two replies with the rows written before anything that comes
// ahead of them is known (their count; a query's columns): for rows packed
// while a result is still arriving. The head is written last and put in
// front of the rows, so the bytes and the first error are exactly those of
// the writers above for the same columns and rows.
class RowsFirstSelectWriter {
 public:
  RowsFirstSelectWriter() { out_.begin_rows_uncounted(); }
  void add_row(const cell::Row& row) { out_.add_row(row); }
  Result<PackedChunks, PackedError> finish_chunks();

 private:
  detail::RowListOutput out_;
};

class RowsFirstQueryWriter {
 public:
  RowsFirstQueryWriter() { out_.begin_rows_uncounted(); }
  void add_row(const cell::Row& row) { out_.add_row(row); }
  Result<PackedChunks, PackedError> finish_chunks(const std::vector<cell::QueryColumn>& columns,
                                                  std::optional<std::uint64_t> rows_affected, std::uint32_t duration);

 private:
  detail::RowListOutput out_;
};

}  // namespace velmorine::ipc
