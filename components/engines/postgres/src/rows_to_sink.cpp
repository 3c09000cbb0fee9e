// A result's rows decoded into a sink while the exchange still reads them.
#include <engines/postgres/postgres.hpp>

namespace velmorine::engines::postgres {

void RowsToSink::begin(const std::vector<pgsq::PgColumn>& columns) { columns_ = columns; }

void RowsToSink::arrived(pgsq::RawRows& rows) {
  // Called once a read buffer of rows is in, so the clock costs nothing per row.
  const auto started = std::chrono::steady_clock::now();
  convert(columns_, rows);
  busy_ += std::chrono::steady_clock::now() - started;
}

std::optional<pgsq::PgsqDecodeError> RowsToSink::finish(pgsq::RowSet& set) {
  convert(set.columns, set.rows);
  set.rows = pgsq::RawRows();
  next_ = 0;
  return std::move(error_);
}

void RowsToSink::convert(const std::vector<pgsq::PgColumn>& columns, pgsq::RawRows& rows) {
  // After a refusal the rest is only let go: the call fails with it.
  if (error_) {
    next_ = rows.size();
  } else {
    for (; next_ < rows.size(); ++next_) {
      if (auto ok = pgsq::decode_row(columns, rows[next_], row_); !ok) {
        error_ = std::move(ok.error());
        next_ = rows.size();
        break;
      }
      sink_.add_row(row_);
    }
  }
  rows.release_before(next_);
}

}  // namespace velmorine::engines::postgres
