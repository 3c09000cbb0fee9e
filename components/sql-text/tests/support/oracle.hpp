// Test helper: statement lists from outside implementations (psql, SQLite's
// sqlite3_complete through Python) compared with statements_position's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sql_text/commands.hpp>

namespace velmorine::sql_text::testing {

struct CommandOutput {
  bool ok = false;  // exited with status 0
  std::string out;  // standard output and standard error
};

// Runs a shell command line (built by the test from its own fixed texts).
CommandOutput run_command(const std::string& command);

void write_file(const std::string& path, std::string_view text);
std::string read_file(const std::string& path);

// A statement as a client hands it to the server, compared by its code:
// leading blanks and comments are dropped (psql keeps a leading block
// comment, the splitter starts at the first code), and so are trailing
// blanks. Empty, or ";" alone, when the piece holds no statement.
std::string code_text(std::string_view piece);

// The pieces that hold a statement, as code_text gives them.
std::vector<std::string> statements_of(const std::vector<std::string>& pieces);

// statements_position's statements of the text, cut as the editor cuts them
// and passed through statements_of; a failure gives one element "<null>".
std::vector<std::string> splitter_statements(Dialect dialect, std::string_view sql);

// The queries in a psql log file (psql -L): each one as psql sent it.
std::vector<std::string> psql_logged_queries(std::string_view log);

// Explains the first difference of two statement lists, or "" when equal.
std::string first_difference(const std::vector<std::string>& expected, const std::vector<std::string>& got);

}  // namespace velmorine::sql_text::testing
