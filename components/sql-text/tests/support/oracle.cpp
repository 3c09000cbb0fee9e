/*
 * Brings the statements reported by outside clients and those found by statements_position into
 * one form, so that the two lists can be compared item by item. Both sides end in statements_of,
 * which trims each piece with code_text and drops those without code; the splitter's pieces are
 * first cut out of the text by position. first_difference then turns the first mismatch into a
 * message for the failing test.
 */
#include "support/oracle.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/cut.hpp"

namespace velmorine::sql_text::testing {

CommandOutput run_command(const std::string& command) {
  CommandOutput result;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  // If no process could be started, ok stays false and out stays empty.
  if (p == nullptr) return result;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) result.out.append(buf.data(), n);
  // pclose waits for the command to end, so it has to follow the reading of all its output.
  result.ok = pclose(p) == 0;
  return result;
}

void write_file(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::string code_text(std::string_view piece) {
  std::size_t i = 0;
  for (;;) {
    while (i < piece.size() && blank(piece[i])) ++i;
    if (piece.substr(i, 2) == "--") {
      while (i < piece.size() && piece[i] != '\n') ++i;
    } else if (piece.substr(i, 2) == "/*") {
      int depth = 0;
      do {
        if (piece.substr(i, 2) == "/*") { ++depth; i += 2; }
        else if (piece.substr(i, 2) == "*/") { --depth; i += 2; }
        else ++i;
      } while (depth > 0 && i < piece.size());
    } else {
      break;
    }
  }
  std::size_t end = piece.size();
  while (end > i && blank(piece[end - 1])) --end;
  return std::string(piece.substr(i, end - i));
}

std::vector<std::string> statements_of(const std::vector<std::string>& pieces) {
  std::vector<std::string> out;
  for (const auto& piece : pieces) {
    std::string code = code_text(piece);
    // The splitter can report a lone semicolon as a statement, as in "SELECT 1; ;", so these are
    // dropped from both sides.
    if (!code.empty() && code != ";") out.push_back(std::move(code));
  }
  return out;
}

std::vector<std::string> splitter_statements(Dialect dialect, std::string_view sql) {
  auto positions = statements_position(dialect, sql);
  if (!positions) return {"<null>"};
  return statements_of(cut_statements(sql, *positions));
}

std::vector<std::string> psql_logged_queries(std::string_view log) {
  static constexpr std::string_view kHead = "********* QUERY **********\n";
  static constexpr std::string_view kTail = "\n**************************\n";
  std::vector<std::string> out;
  for (std::size_t at = log.find(kHead); at != std::string_view::npos; at = log.find(kHead, at)) {
    at += kHead.size();
    const std::size_t end = log.find(kTail, at);
    // A query whose closing line is absent from the log is left out.
    if (end == std::string_view::npos) break;
    out.emplace_back(log.substr(at, end - at));
    at = end + kTail.size();
  }
  return out;
}

std::string first_difference(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
  for (std::size_t i = 0; i < expected.size() || i < got.size(); ++i) {
    const std::string e = i < expected.size() ? expected[i] : "<none>";
    const std::string g = i < got.size() ? got[i] : "<none>";
    if (e != g) {
      return "statement " + std::to_string(i + 1) + " of " + std::to_string(expected.size()) + " (splitter: " +
             std::to_string(got.size()) + ")\n  expected: " + e + "\n  splitter: " + g;
    }
  }
  return {};
}

}  // namespace velmorine::sql_text::testing
