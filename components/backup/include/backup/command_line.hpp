// The dump tool of a backup configuration and its arguments, and the one-line
// display of a command that the backup page shows before anything runs.
//
// Every tool writes its dump to standard output, so no argument names the
// output file; no argument ever holds a password (the run hands it to the
// tool through its environment), so no preview shows one.
#pragma once

#include <backup/config.hpp>
#include <runtime/result.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velmorine::backup {

// The configured tool path, or "sqlite3", "duckdb", "pg_dump", "mysqldump",
// "redis-cli" when it is empty.
std::string backup_program(const BackupConfig& config);

// The tool's argument list, each element one argument of the child process.
// sqlite3 and duckdb get their table names inside one ".dump" dot-command,
// each name quoted for the tool's own dot-command parser; a name holding a
// NUL, a line feed or a carriage return is refused with
// invalid_table_name_text, because the tool would read the rest as another
// command. Every other configuration yields a list.
Result<std::vector<std::string>, std::string> backup_args(const BackupConfig& config);
inline constexpr std::string_view invalid_table_name_text =
    "Table names cannot contain line breaks or NUL characters";

// Free-text arguments cut into words the way the Windows command line does
// it: blanks separate words, double quotes group, backslashes escape only in
// front of a double quote. Never fails and never yields an empty word.
std::vector<std::string> split_custom_arguments(std::string_view text);

enum class QuoteForm { Windows, Posix };
// The quoting of this platform: the POSIX shell's.
inline constexpr QuoteForm platform_quote_form = QuoteForm::Posix;

// One text as that form shows it: unchanged when it needs no quotes.
std::string quote_argument(std::string_view text, QuoteForm form);

// The program and its arguments, each quoted, joined with single spaces.
std::string command_line_text(std::string_view program, const std::vector<std::string>& args,
                              QuoteForm form = platform_quote_form);

}  // namespace velmorine::backup
