#include "support/cut.hpp"

namespace velmorine::sql_text::testing {
namespace {

// Byte offset of (line, column); a column past the end of its line stops at
// the line's end.
std::size_t offset_of(std::string_view sql, std::uint64_t line, std::uint64_t column) {
  std::size_t i = 0;
  for (std::uint64_t l = 1; l < line && i < sql.size(); ++i)
    if (sql[i] == '\n') ++l;
  for (std::uint64_t c = 1; c < column && i < sql.size() && sql[i] != '\n'; ++i) {
    while (i + 1 < sql.size() && (static_cast<unsigned char>(sql[i + 1]) & 0xC0) == 0x80) ++i;
    ++c;
  }
  return i;
}

}  // namespace

std::vector<std::string> cut_statements(std::string_view sql,
                                        const std::vector<StatementPosition>& positions) {
  std::vector<std::string> out;
  for (const auto& p : positions) {
    const std::size_t b = offset_of(sql, p.start_line, p.start_column);
    const std::size_t e = offset_of(sql, p.end_line, p.end_column);
    out.emplace_back(sql.substr(b, e - b));
  }
  return out;
}

}  // namespace velmorine::sql_text::testing
