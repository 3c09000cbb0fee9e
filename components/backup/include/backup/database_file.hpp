// The database file of a SQLite or DuckDB backup, looked at before the tool
// starts: the tool would dump a missing file as an empty database (sqlite3
// also creates it) and a file of another kind as an error inside a dump that
// it reports as a success.
#pragma once

#include <runtime/result.hpp>

#include <string>

namespace velmorine::backup {

enum class DatabaseFileKind { Sqlite, DuckDb };

// Nothing when the file exists, can be read and begins like a database of
// that kind; otherwise the text that names the file and what is wrong.
Result<void, std::string> check_database_file(const std::string& path, DatabaseFileKind kind);

}  // namespace velmorine::backup
