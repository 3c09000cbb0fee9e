// Where a select or query result's rows go when the caller wants them one at
// a time as the engine produces them (a reply being packed), rather than
// behind a cursor after the whole result has arrived.
//
// An engine whose rows arrive one by one hands each over as it is converted,
// while the rest are still on their way; every other engine hands over its
// finished result's rows in order. Either way a row the engine cannot convert
// fails the whole call, and whatever the sink took before then is to be
// dropped by the caller.
#pragma once

#include <cell/cell_value.hpp>
#include <cell/query_output.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmorine::database {

class RowSink {
 public:
  virtual ~RowSink() = default;
  // The next row; valid only during the call.
  virtual void add_row(const cell::Row& row) = 0;
};

// What a query reports besides its rows, once they have all gone to the sink.
struct QueryEnd {
  std::vector<cell::QueryColumn> columns;
  std::optional<std::uint64_t> rows_affected;
  std::uint32_t duration = 0;
};

}  // namespace velmorine::database
