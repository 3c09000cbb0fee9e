// One prepared statement, released when it goes out of scope (always before
// the store lock is given back, since it lives inside the guarded block).
#pragma once

#include <client_store/error.hpp>
#include <runtime/result.hpp>

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmorine::client_store {

class Statement {
 public:
  static Result<Statement, StoreError> prepare(sqlite3* db, std::string_view sql);
  Statement(Statement&& o) noexcept : db_(o.db_), stmt_(std::exchange(o.stmt_, nullptr)) {}
  Statement(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  Result<void, StoreError> bind_text(int index, std::string_view text);
  Result<void, StoreError> bind_optional_text(int index, const std::optional<std::string>& text);
  Result<void, StoreError> bind_blob(int index, std::span<const std::uint8_t> data);
  Result<void, StoreError> bind_int64(int index, std::int64_t value);
  // Runs to completion, ignoring any rows.
  Result<void, StoreError> execute();

  sqlite3_stmt* get() const { return stmt_; }

 private:
  Statement(sqlite3* db, sqlite3_stmt* s) : db_(db), stmt_(s) {}
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// Single-value statements: the first column of the first row, stepped once.
// A value of another storage type is a Database failure naming the column.
// No row: none for the text; "Query returned no rows" for the integer.
Result<std::optional<std::string>, StoreError> single_text(Statement& s, std::string_view column);
Result<std::int64_t, StoreError> single_int64(Statement& s, std::string_view column);
StoreError no_rows_error();

StoreError database_error(sqlite3* db);
// Runs one statement without parameters (BEGIN, COMMIT, ROLLBACK).
Result<void, StoreError> execute_plain(sqlite3* db, const char* sql);

// "Integer", "Real", "Text", "Blob" or "Null", as column-type errors name them.
const char* sqlite_type_name(int type);

}  // namespace velmorine::client_store
