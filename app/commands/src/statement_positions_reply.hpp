// The reply of statements_position in the packed encoding: one flat array of
// four numbers per statement (startLine, startColumn, endLine, endColumn), in
// text order. A long script has tens of thousands of statements, and the
// page reads a packed array of numbers far faster than as many JSON objects.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <sql_text/commands.hpp>

namespace velmorine::app_commands {

// Each number is a U32 where it fits and an F64 otherwise (the last
// endColumn, 2^53 - 1, which a double holds exactly). Empty when the array's
// count would not fit the 32-bit form.
std::vector<std::uint8_t> encode_statement_positions(std::span<const sql_text::StatementPosition> positions);

}  // namespace velmorine::app_commands
