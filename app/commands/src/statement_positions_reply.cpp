#include "statement_positions_reply.hpp"

#include <charconv>

namespace velmorine::app_commands {
namespace {

// The members' names with their punctuation; each number follows its name.
constexpr std::string_view start_line = "{\"startLine\":";
constexpr std::string_view start_column = ",\"startColumn\":";
constexpr std::string_view end_line = ",\"endLine\":";
constexpr std::string_view end_column = ",\"endColumn\":";

// The longest a position can be written: the names, four numbers of at
// most 20 digits, the closing brace and a comma.
constexpr std::size_t longest_position =
    start_line.size() + start_column.size() + end_line.size() + end_column.size() + 4 * 20 + 2;

char* put(char* at, std::string_view text) {
  for (char c : text) *at++ = c;
  return at;
}

char* put_number(char* at, std::uint64_t v) { return std::to_chars(at, at + 20, v).ptr; }

}  // namespace

std::string write_statement_positions(std::span<const sql_text::StatementPosition> positions) {
  std::string out;
  out.resize(2 + positions.size() * longest_position);
  char* at = out.data();
  *at++ = '[';
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const auto& p = positions[i];
    if (i) *at++ = ',';
    at = put_number(put(at, start_line), p.start_line);
    at = put_number(put(at, start_column), p.start_column);
    at = put_number(put(at, end_line), p.end_line);
    at = put_number(put(at, end_column), p.end_column);
    *at++ = '}';
  }
  *at++ = ']';
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

}  // namespace velmorine::app_commands
