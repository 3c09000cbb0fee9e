// A PostgreSQL result decoded one row at a time as the cursor reaches it.
#include <engines/postgres/postgres.hpp>

namespace velmorine::engines::postgres {

namespace {

class RawRowSource final : public database::RowSource {
 public:
  explicit RawRowSource(pgsq::RowSet set) : set_(std::move(set)) {}

  std::size_t size() const override { return set_.rows.size(); }

  Result<const cell::Row*, DatabaseError> next() override {
    if (next_ == set_.rows.size()) {
      set_.rows = pgsq::RawRows();
      next_ = 0;
      return nullptr;
    }
    // Freed every so many rows: the raw blocks are large, the check is not free.
    if ((next_ & 1023) == 0) set_.rows.release_before(next_);
    if (auto ok = pgsq::decode_row(set_.columns, set_.rows[next_], row_); !ok) {
      set_.rows = pgsq::RawRows();
      next_ = 0;
      return fail(pgsq_decode_error(ok.error()));
    }
    ++next_;
    return &row_;
  }

 private:
  pgsq::RowSet set_;
  std::size_t next_ = 0;
  cell::Row row_;  // the decoded row, reused
};

}  // namespace

RowCursor row_cursor(pgsq::RowSet set) { return RowCursor(std::make_unique<RawRowSource>(std::move(set))); }

}  // namespace velmorine::engines::postgres
