// Row packets read with their value count checked against the result's
// columns. The client library reads as many values as there are columns and
// ignores whatever else a row packet holds, so a server that sends more
// values than columns would have the extra ones silently dropped; a row with
// fewer is a value that "runs past" its packet there, without the counts.
#pragma once

#include <optional>
#include <string>

struct st_mysql;

namespace velmorine::mysql {

// From now on every row read on `handle` checks its value count; a row that
// does not match ends the result (the fetch answers no row and the stream is
// left in the middle of the answer).
void check_row_value_counts(st_mysql* handle);

// Why the last fetch on this thread ended its result when it was a ragged
// row: "a row holds {n} values but the result has {m} columns". Taken once.
std::optional<std::string> take_ragged_row();

}  // namespace velmorine::mysql
