// The rows of a large result read and converted on a thread of their own
// while the calling thread hands those already converted to the sink: what
// a sink does with a row (packing it into a reply) costs about as much as
// reading and converting it, and done one after the other on one thread the
// two add up. A result of a few rows is read on the calling thread alone,
// without a thread started for it.
#pragma once

#include <cell/cell_value.hpp>

#include <cstddef>
#include <functional>

namespace velmorine::mysql {

// Converts the next row into `into` (sized to the column count, its cells'
// storage reused); false at the end of the rows, or at a failure that the
// reader keeps for its caller. Called on one thread at a time, never again
// after it answered false.
using RowReader = std::function<bool(cell::Row& into)>;

// Every row `read` gives, in order, to `sink` on the calling thread. An
// exception of `read` (bad_alloc) or of `sink` ends the reading and is
// rethrown here once the reading thread has stopped: after the row it is
// reading, which may wait for the server.
void hand_rows_over(std::size_t columns, const RowReader& read, const std::function<void(const cell::Row&)>& sink);

}  // namespace velmorine::mysql
