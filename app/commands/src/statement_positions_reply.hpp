// The reply of statements_position: a JSON array of objects with startLine,
// startColumn, endLine and endColumn, in this order, one per statement in
// text order. A long script has tens of thousands of statements, so the text
// is written in one pass into a buffer sized up front.
#pragma once

#include <span>
#include <string>

#include <sql_text/commands.hpp>

namespace velmorine::app_commands {

std::string write_statement_positions(std::span<const sql_text::StatementPosition> positions);

}  // namespace velmorine::app_commands
