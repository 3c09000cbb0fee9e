/*
 * Walks a result's rows one at a time, from a row set held in memory or from a source asked for
 * each row. A held row is freed on the following call, so its pointer lasts only until then.
 */
#include <database/row_cursor.hpp>

namespace velmorine::database {

std::size_t RowCursor::size() const {
  if (const auto* rows = std::get_if<cell::Rows>(&source_)) return rows->size();
  const auto& source = std::get<std::unique_ptr<RowSource>>(source_);
  return source ? source->size() : 0;
}

Result<const cell::Row*, DatabaseError> RowCursor::next() {
  if (auto* rows = std::get_if<cell::Rows>(&source_)) {
    if (next_ > 0) cell::Row().swap((*rows)[next_ - 1]);
    if (next_ == rows->size()) {
      // Frees the row storage too; later calls find an empty set and answer null again.
      cell::Rows().swap(*rows);
      next_ = 0;
      return nullptr;
    }
    return &(*rows)[next_++];
  }
  auto& source = std::get<std::unique_ptr<RowSource>>(source_);
  if (!source) return nullptr;
  return source->next();
}

}  // namespace velmorine::database
