// The open DuckDB databases of this process, one per file. DuckDB's own file
// lock keeps other processes out, but not a second database instance in
// this one: two instances on one file each write it as if alone, each
// missing the other's tables and rows, and the last checkpoint wins. So
// every connection to a file shares the one instance open on it, however
// the file is named (a symlink, a relative path, a hard link).
#pragma once

#include "duckdb_api.h"

#include <memory>
#include <string>

namespace velmorine::drivers::duckdb_files {

struct Database {
  duckdb_database db = nullptr;
  std::string identity;  // the file's identity; empty for an in-memory database, which is never shared
  bool readonly = false;
};

// The database of `file` (empty or ":memory:" for a new in-memory one):
// the instance already open on it, or a new one, closed with its last user.
// Null with `error` set when it cannot be opened, or when it is open with
// the other `readonly` setting.
std::shared_ptr<Database> open_database(const std::string& file, bool readonly, std::string& error);

}  // namespace velmorine::drivers::duckdb_files
