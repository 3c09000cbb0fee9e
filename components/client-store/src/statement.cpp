/*
 * Wraps the SQLite C calls so that return codes become Result values with the connection's error
 * message. A Statement is prepared, bound and then stepped, in that order, and its destructor
 * finalizes the handle. Stepping happens in execute(), which drains the statement, in the
 * single-value readers, or in row mappers that use the raw handle from get().
 */
#include "statement.hpp"

#include <runtime/ids.hpp>

namespace velmorine::client_store {

// The message belongs to the connection's latest call, so read it before making another call on
// the same connection.
StoreError database_error(sqlite3* db) { return StoreError::database(sqlite3_errmsg(db)); }

Result<Statement, StoreError> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  // The length is passed, so sql needs no terminating zero. The null tail pointer means that only
  // the first statement in the text is compiled and the rest is ignored.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
    // A failed prepare leaves s null, and finalizing null does nothing.
    sqlite3_finalize(s);
    return fail(database_error(db));
  }
  return Statement(db, s);
}

namespace {
// For bind calls only: stepping reports success as SQLITE_ROW or SQLITE_DONE, which this would
// treat as errors.
Result<void, StoreError> check(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) return fail(database_error(db));
  return {};
}
}  // namespace

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end right after this call.
Result<void, StoreError> Statement::bind_text(int index, std::string_view text) {
  return check(db_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}
// No value becomes NULL, while an empty string stays empty text.
Result<void, StoreError> Statement::bind_optional_text(int index, const std::optional<std::string>& text) {
  if (!text) return check(db_, sqlite3_bind_null(stmt_, index));
  return bind_text(index, *text);
}
Result<void, StoreError> Statement::bind_blob(int index, std::span<const std::uint8_t> data) {
  // A zero-length blob must stay a blob, not become NULL.
  if (data.empty()) return check(db_, sqlite3_bind_zeroblob(stmt_, index, 0));
  return check(db_, sqlite3_bind_blob64(stmt_, index, data.data(), data.size(), SQLITE_TRANSIENT));
}
Result<void, StoreError> Statement::bind_int64(int index, std::int64_t value) {
  return check(db_, sqlite3_bind_int64(stmt_, index, value));
}

Result<void, StoreError> Statement::execute() {
  for (;;) {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return fail(database_error(db_));
  }
}

Result<void, StoreError> execute_plain(sqlite3* db, const char* sql) {
  auto s = Statement::prepare(db, sql);
  if (!s) return fail(s.error());
  return s->execute();
}

StoreError no_rows_error() { return StoreError::database("Query returned no rows"); }

namespace {

// Steps to the first row and checks the first column's storage type.
Result<bool, StoreError> first_row(Statement& s, int wanted, std::string_view column) {
  sqlite3_stmt* stmt = s.get();
  const int rc = sqlite3_step(stmt);
  // False means there was no row. True means the statement stands on a row whose first column has
  // the wanted type, so callers can read it without conversion.
  if (rc == SQLITE_DONE) return false;
  if (rc != SQLITE_ROW) return fail(database_error(sqlite3_db_handle(stmt)));
  // A NULL value is refused too: "Invalid column type Null at index: 0, name: value".
  const int type = sqlite3_column_type(stmt, 0);
  if (type != wanted)
    return fail(StoreError::database(std::string("Invalid column type ") + sqlite_type_name(type) +
                                     " at index: 0, name: " + std::string(column)));
  return true;
}

}  // namespace

Result<std::optional<std::string>, StoreError> single_text(Statement& s, std::string_view column) {
  auto row = first_row(s, SQLITE_TEXT, column);
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>{};
  // Copied while the statement still stands on the row; the byte count keeps embedded zeros.
  std::string text(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)),
                   static_cast<std::size_t>(sqlite3_column_bytes(s.get(), 0)));
  if (!runtime::valid_utf8(text)) return fail(StoreError::database("invalid UTF-8 in column " + std::string(column)));
  return std::optional<std::string>(std::move(text));
}

Result<std::int64_t, StoreError> single_int64(Statement& s, std::string_view column) {
  auto row = first_row(s, SQLITE_INTEGER, column);
  if (!row) return fail(row.error());
  if (!*row) return fail(no_rows_error());
  return static_cast<std::int64_t>(sqlite3_column_int64(s.get(), 0));
}

const char* sqlite_type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

}  // namespace velmorine::client_store
