// The rows of a select or query result, handed out one at a time so that a
// caller writing them somewhere else (a reply) never holds them all converted.
//
// Rows that are already cells are handed out in order, each freed once
// passed. An engine that keeps its result in its own form until a row is
// asked for (the PostgreSQL engine keeps the server's bytes) gives the cursor
// a `RowSource` that converts one row at a time.
#pragma once

#include <database/errors.hpp>
#include <cell/query_output.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace velmorine::database {

class RowSource {
 public:
  virtual ~RowSource() = default;
  // How many rows the result has (handed out or not).
  virtual std::size_t size() const = 0;
  // As `RowCursor::next`.
  virtual Result<const cell::Row*, DatabaseError> next() = 0;
};

class RowCursor {
 public:
  RowCursor() = default;
  explicit RowCursor(cell::Rows rows) : source_(std::move(rows)) {}
  explicit RowCursor(std::unique_ptr<RowSource> source) : source_(std::move(source)) {}
  // Moved only: a copy of a large result would be a copy of all its rows.
  RowCursor(RowCursor&&) noexcept = default;
  RowCursor& operator=(RowCursor&&) noexcept = default;
  RowCursor(const RowCursor&) = delete;
  RowCursor& operator=(const RowCursor&) = delete;

  // How many rows the result has (handed out or not).
  std::size_t size() const;

  // The next row, valid until the next call; nullptr after the last. A row
  // the engine cannot convert fails with the error a conversion of the whole
  // result gives, and the cursor is spent.
  Result<const cell::Row*, DatabaseError> next();

 private:
  std::variant<cell::Rows, std::unique_ptr<RowSource>> source_;
  std::size_t next_ = 0;
};

// `cell::QueryOutput` with its rows still to be read.
struct QueryCursor {
  std::vector<cell::QueryColumn> columns;
  RowCursor rows;
  std::optional<std::uint64_t> rows_affected;
  std::uint32_t duration = 0;
};

}  // namespace velmorine::database
