/*
 * Feeds a MySQL text result to a row cursor and converts each row only when it is asked for.
 * `next` writes into one reused row, so its pointer holds only until the following call.
 */
#include "text_row_source.hpp"

#include <engines/mysql/mysql.hpp>

namespace velmorine::engines::mysql {
namespace {

class TextRowSource final : public database::RowSource {
 public:
  explicit TextRowSource(velmorine::mysql::TextRows rows) : rows_(std::move(rows)) {}

  // Counts the whole result, not the rows left.
  std::size_t size() const override { return rows_.size(); }

  Result<const cell::Row*, DatabaseError> next() override {
    // At the end the result is dropped to free its memory, and the index goes back to 0 with it,
    // so a further call finds 0 of 0 rows and ends again. A failed conversion does the same.
    if (next_ == rows_.size()) {
      rows_ = velmorine::mysql::TextRows();
      next_ = 0;
      return nullptr;
    }
    // Freed every so many rows: the blocks are large, the check is not free.
    if ((next_ & 1023) == 0) rows_.release_before(next_);
    if (auto ok = rows_.convert(next_, row_); !ok) {
      rows_ = velmorine::mysql::TextRows();
      next_ = 0;
      return fail(mysql_error(velmorine::mysql::MySqlError::other(ok.error().message())));
    }
    ++next_;
    return &row_;
  }

 private:
  velmorine::mysql::TextRows rows_;
  std::size_t next_ = 0;
  cell::Row row_;  // the converted row, reused
};

}  // namespace

database::RowCursor text_row_cursor(velmorine::mysql::TextRows rows) {
  return database::RowCursor(std::make_unique<TextRowSource>(std::move(rows)));
}

}  // namespace velmorine::engines::mysql
