// Preparing, stepping and converting one statement of the built-in engine.
#include <engines/sqlite/sqlite.hpp>
#include <runtime/ids.hpp>

#include <sqlite3.h>

#include <chrono>
#include <limits>

namespace velmorine::engines::sqlite {

namespace {

DatabaseError error_of(sqlite3* db) { return DatabaseError::engine(sqlite3_errmsg(db)); }

// Finalizes on every path out of an operation.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt); }
};

// A text that holds valid UTF-8, or the position where it stops being so,
// described as a UTF-8 decoder reports it.
std::optional<std::string> utf8_error(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || c == 0xC0 || c == 0xC1 || c > 0xF4)
      return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
    std::size_t k = 1;
    for (; k < len; ++k) {
      if (i + k >= n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      const unsigned char d = s[i + k];
      bool ok = (d & 0xC0) == 0x80;
      if (k == 1) {  // overlong forms, surrogates, values above U+10FFFF
        if (c == 0xE0 && d < 0xA0) ok = false;
        if (c == 0xED && d > 0x9F) ok = false;
        if (c == 0xF0 && d < 0x90) ok = false;
        if (c == 0xF4 && d > 0x8F) ok = false;
      }
      if (!ok) return "invalid utf-8 sequence of " + std::to_string(k) + " bytes from index " + std::to_string(i);
    }
    i += len;
  }
  return std::nullopt;
}

// Compiles the one statement of `sql`; refuses a second statement and any
// parameter placeholder before anything runs. `columns`, when given, receives
// the result columns (read before the parameter check).
Result<void, DatabaseError> prepare_one(sqlite3* db, std::string_view sql, Statement& out,
                                        std::vector<cell::QueryColumn>* columns) {
  // SQLite takes the length as an int; a longer text must not wrap around.
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return fail(DatabaseError::engine(sqlite3_errstr(SQLITE_TOOBIG)));
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &out.stmt, &tail) != SQLITE_OK)
    return fail(error_of(db));
  const char* end = sql.data() + sql.size();
  while (tail && tail < end) {
    Statement next;
    const char* rest_tail = nullptr;
    if (sqlite3_prepare_v3(db, tail, static_cast<int>(end - tail), 0, &next.stmt, &rest_tail) != SQLITE_OK)
      return fail(error_of(db));
    if (next.stmt) return fail(DatabaseError::engine("Multiple statements provided"));
    if (!rest_tail || rest_tail == tail) break;
    tail = rest_tail;
  }
  if (!out.stmt) return {};  // no statement at all: the first step reports the misuse

  if (columns) {
    const int count = sqlite3_column_count(out.stmt);
    columns->reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(out.stmt, i);
      if (!name) return fail(DatabaseError::engine(sqlite3_errstr(SQLITE_NOMEM)));
      const char* decl = sqlite3_column_decltype(out.stmt, i);
      // A damaged or foreign file may hold names that are not UTF-8.
      columns->push_back({runtime::utf8_lossy(name), decl ? runtime::utf8_lossy(decl) : std::string()});
    }
  }
  const int needed = sqlite3_bind_parameter_count(out.stmt);
  if (needed != 0)
    return fail(DatabaseError::engine("Wrong number of parameters passed to query. Got 0, needed " +
                                      std::to_string(needed)));
  return {};
}

DatabaseError returned_results() {
  return DatabaseError::engine("Execute returned results - did you mean to call query?");
}

DatabaseError misuse() { return DatabaseError::engine(sqlite3_errstr(SQLITE_MISUSE)); }

Result<cell::CellValue, DatabaseError> read_cell(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return cell::CellValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
      return cell::CellValue(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_column_text(stmt, i);
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
      if (auto bad = utf8_error(text, size)) return fail(DatabaseError::engine(std::move(*bad)));
      return cell::CellValue(std::string(reinterpret_cast<const char*>(text), size));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
      return cell::CellValue(cell::Bytes(data, data + size));
    }
    default:
      return cell::CellValue(cell::Null{});
  }
}

}  // namespace

Result<cell::QueryOutput, DatabaseError> sqlite_query_locked(sqlite3* db, std::string_view sql) {
  const auto started = std::chrono::steady_clock::now();
  cell::QueryOutput out;
  Statement st;
  if (auto ok = prepare_one(db, sql, st, &out.columns); !ok) return fail(std::move(ok.error()));
  if (!st.stmt) return fail(misuse());
  const int count = static_cast<int>(out.columns.size());
  for (;;) {
    const int rc = sqlite3_step(st.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return fail(error_of(db));
    cell::Row row;
    row.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      auto value = read_cell(st.stmt, i);
      if (!value) return fail(std::move(value.error()));
      row.push_back(std::move(*value));
    }
    out.rows.push_back(std::move(row));
  }
  out.rows_affected = static_cast<std::uint64_t>(sqlite3_changes64(db));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  out.duration = static_cast<std::uint32_t>(elapsed.count());
  return out;
}

Result<void, DatabaseError> sqlite_execute_locked(sqlite3* db, std::string_view sql) {
  Statement st;
  if (auto ok = prepare_one(db, sql, st, nullptr); !ok) return ok;
  if (!st.stmt) return fail(misuse());
  // A writing statement that returns rows (DML with RETURNING, some pragmas)
  // has applied its change by its first row; stepping it and then reporting
  // the rows as a failure would commit what the caller was told failed. Such
  // a statement is refused before it runs. A read-only one may still run: it
  // fails only if it does yield a row, and leaves nothing behind either way.
  if (sqlite3_column_count(st.stmt) > 0 && !sqlite3_stmt_readonly(st.stmt))
    return fail(returned_results());
  const int rc = sqlite3_step(st.stmt);
  if (rc == SQLITE_ROW) {
    sqlite3_reset(st.stmt);
    return fail(returned_results());
  }
  if (rc != SQLITE_DONE) return fail(error_of(db));
  sqlite3_reset(st.stmt);
  return {};
}

awaitable<Result<cell::QueryOutput, DatabaseError>> sqlite_query(SqliteConnection conn, std::string sql) {
  auto guard = co_await conn.mutex().lock();
  co_return sqlite_query_locked(conn.handle(), sql);
}

awaitable<Result<cell::Rows, DatabaseError>> sqlite_select(SqliteConnection conn, std::string sql) {
  auto guard = co_await conn.mutex().lock();
  auto out = sqlite_query_locked(conn.handle(), sql);
  if (!out) co_return fail(std::move(out.error()));
  co_return std::move(out->rows);
}

awaitable<Result<void, DatabaseError>> sqlite_execute(SqliteConnection conn, std::string sql) {
  auto guard = co_await conn.mutex().lock();
  co_return sqlite_execute_locked(conn.handle(), sql);
}

}  // namespace velmorine::engines::sqlite
