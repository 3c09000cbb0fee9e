// Test helper: cuts a text into statement texts at the positions that
// statements_position answers, as the editor does (columns in code points).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sql_text/commands.hpp>

namespace velmorine::sql_text::testing {

std::vector<std::string> cut_statements(std::string_view sql,
                                        const std::vector<StatementPosition>& positions);

}  // namespace velmorine::sql_text::testing
