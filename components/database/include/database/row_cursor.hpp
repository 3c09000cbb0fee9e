// The rows of a select or query result, handed out one at a time so that a
// caller writing them somewhere else (a reply) never holds them all converted.
//
// A PostgreSQL result stays the server's bytes until each row is asked for:
// the row is decoded into one reused row, and the raw blocks already read are
// freed as the cursor moves on. Every other engine's rows are already cells;
// the cursor hands them out in order and frees each one it has passed.
#pragma once

#include <database/errors.hpp>
#include <cell/query_output.hpp>
#include <pgsq/client.hpp>
#include <runtime/result.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace velmorine::database {

class RowCursor {
 public:
  RowCursor() = default;
  explicit RowCursor(cell::Rows rows) : source_(std::move(rows)) {}
  explicit RowCursor(pgsq::RowSet set) : source_(std::move(set)) {}
  // Moved only: a copy of a large result would be a copy of all its rows.
  RowCursor(RowCursor&&) noexcept = default;
  RowCursor& operator=(RowCursor&&) noexcept = default;
  RowCursor(const RowCursor&) = delete;
  RowCursor& operator=(const RowCursor&) = delete;

  // How many rows the result has (handed out or not).
  std::size_t size() const;

  // The next row, valid until the next call; nullptr after the last. A row
  // the decoder refuses fails with the error a decode of the whole result
  // gives (`PgsqDecode`), and the cursor is spent.
  Result<const cell::Row*, DatabaseError> next();

 private:
  std::variant<cell::Rows, pgsq::RowSet> source_;
  std::size_t next_ = 0;
  cell::Row row_;  // the decoded PostgreSQL row
};

// `cell::QueryOutput` with its rows still to be read.
struct QueryCursor {
  std::vector<cell::QueryColumn> columns;
  RowCursor rows;
  std::optional<std::uint64_t> rows_affected;
  std::uint32_t duration = 0;
};

}  // namespace velmorine::database
