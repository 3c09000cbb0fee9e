#include <database/postgres.hpp>
#include <database/row_cursor.hpp>

namespace velmorine::database {

std::size_t RowCursor::size() const {
  if (const auto* rows = std::get_if<cell::Rows>(&source_)) return rows->size();
  return std::get<pgsq::RowSet>(source_).rows.size();
}

Result<const cell::Row*, DatabaseError> RowCursor::next() {
  if (auto* rows = std::get_if<cell::Rows>(&source_)) {
    if (next_ > 0) cell::Row().swap((*rows)[next_ - 1]);
    if (next_ == rows->size()) {
      cell::Rows().swap(*rows);
      next_ = 0;
      return nullptr;
    }
    return &(*rows)[next_++];
  }
  auto& set = std::get<pgsq::RowSet>(source_);
  if (next_ == set.rows.size()) {
    set.rows = pgsq::RawRows();
    next_ = 0;
    return nullptr;
  }
  // Freed every so many rows: the raw blocks are large, the check is not free.
  if ((next_ & 1023) == 0) set.rows.release_before(next_);
  if (auto ok = pgsq::decode_row(set.columns, set.rows[next_], row_); !ok) {
    set.rows = pgsq::RawRows();
    next_ = 0;
    return fail(pgsq_decode_error(ok.error()));
  }
  ++next_;
  return &row_;
}

}  // namespace velmorine::database
