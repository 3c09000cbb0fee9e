/*
 * Opens SQLite databases, runs SQL text on them and hands stored results to callers through the
 * exported functions. open_database makes the Connection that callers pass back as an opaque
 * pointer, and run_all does the SQL work for executing, batches, transactions and queries. A
 * query's StoredResult belongs to the caller, who reads it through the accessors and ends it with
 * qv_free_query. Errors are reported in the slot, and guarded turns exceptions from the SQL calls
 * into such errors too.
 */
#include "sqlite_driver.hpp"

#include <cctype>
#include <chrono>
#include <memory>
#include <new>

namespace velmorine::drivers::sqlite_family {

namespace {

// The handle is null when sqlite3_open_v2 could not allocate one. The text is copied, since
// SQLite's own buffer may change with the next call on the connection.
std::string message_of(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Runs every statement of the text; the rows of the last statement that has
// columns are kept in `out` when given.
bool run_all(Connection* c, std::string_view sql, StoredResult* out, QvErrorSlot* slot) {
  const char* tail = sql.data();
  const char* end = sql.data() + sql.size();
  while (tail < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* next = nullptr;
    // Compiles one statement and sets `next` just behind it: for "SELECT 1; SELECT 2" the second
    // round starts after the semicolon. The explicit length means the text needs no terminating
    // zero. When a later statement fails, earlier ones keep their effect unless a transaction
    // encloses them.
    int rc = sqlite3_prepare_v3(c->db, tail, static_cast<int>(end - tail), 0, &stmt, &next);
    if (rc != SQLITE_OK) {
      set_error(slot, message_of(c->db));
      return false;
    }
    // Has to move on before the check below, or a trailing comment would be prepared forever.
    tail = next;
    if (!stmt) continue;  // blanks or a comment
    const int columns = sqlite3_column_count(stmt);
    StoredResult current;
    for (int i = 0; i < columns; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      // Null for an expression such as count(*), which has no declared type; it is stored as an
      // empty string.
      const char* type = sqlite3_column_decltype(stmt, i);
      current.columns.emplace_back(name ? name : "", type ? type : "");
    }
    for (;;) {
      rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        set_error(slot, message_of(c->db));
        sqlite3_finalize(stmt);
        return false;
      }
      // Without a result to fill, the rows are still stepped through so that the statement runs to
      // its end.
      if (!out) continue;
      std::vector<StoredCell> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
          case SQLITE_INTEGER: row.push_back(scalar_cell<int64_t>(QV_SQLITE_I64, sqlite3_column_int64(stmt, i))); break;
          case SQLITE_FLOAT: row.push_back(scalar_cell<double>(QV_SQLITE_F64, sqlite3_column_double(stmt, i))); break;
          case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            // The length is asked for after sqlite3_column_text, which may convert the value, and
            // it keeps zero bytes inside the text.
            row.push_back(bytes_cell(QV_SQLITE_TEXT, std::string(p ? p : "", sqlite3_column_bytes(stmt, i))));
            break;
          }
          case SQLITE_BLOB: {
            // SQLite returns null for a blob of length zero, hence the empty string in its place.
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
            row.push_back(bytes_cell(QV_SQLITE_BLOB, std::string(p ? p : "", sqlite3_column_bytes(stmt, i))));
            break;
          }
          default: row.push_back(StoredCell{}); break;
        }
      }
      current.rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    // A statement without columns does not replace one that had some: after "SELECT 1; CREATE
    // TABLE t(x)" the row of the SELECT is still there.
    if (out && (columns > 0 || out->columns.empty())) *out = std::move(current);
  }
  // Set after the loop, because the assignment above replaces the whole result. It is the count of
  // the last completed INSERT, UPDATE or DELETE, not a sum: updates of 3 and then 2 rows give 2.
  if (out) out->rows_affected = static_cast<uint64_t>(sqlite3_changes64(c->db));
  return true;
}

bool is_cipher_version_pragma(std::string_view sql) {
  std::string words;
  for (char ch : sql) {
    if (ch == ';') continue;
    if (std::isspace(static_cast<unsigned char>(ch))) {
      if (!words.empty() && words.back() != ' ') words.push_back(' ');
      continue;
    }
    words.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words == "pragma cipher_version";
}

// No page written yet: a new file.
bool is_empty(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &statement, nullptr) != SQLITE_OK) return false;
  // A failed step counts as not empty, so the caller then writes nothing to the file.
  const bool empty = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int64(statement, 0) == 0;
  sqlite3_finalize(statement);
  return empty;
}

template <class F>
auto guarded(QvErrorSlot* slot, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    set_error(slot, "out of memory");
  } catch (...) {
    set_error(slot, "internal driver error");
  }
  // The value-initialised result marks the failure: false for a bool, null for a pointer.
  return decltype(f())();
}

}  // namespace

Connection* open_database(const OpenRequest& request, QvErrorSlot* slot) {
  sqlite3* db = nullptr;
  const int flags = (request.readonly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE;
  int rc = sqlite3_open_v2(request.path.c_str(), &db, flags, nullptr);
  // Callers build the text before this closes the handle that the message comes from. SQLite
  // usually leaves a handle even after a failed open, so it is closed then too.
  auto failed = [&](std::string text) -> Connection* {
    set_error(slot, text);
    sqlite3_close_v2(db);
    return nullptr;
  };
  if (rc != SQLITE_OK) return failed(message_of(db) + ": " + request.path);
  // Set before the first read, so the checks below also wait up to five seconds for another
  // connection's lock.
  sqlite3_busy_timeout(db, 5000);
  if (!request.key.empty()) {
    const int index = sqlite3mc_cipher_index(request.cipher.c_str());
    if (index <= 0) return failed("Unsupported cipher: " + request.cipher);
    // The cipher has to be chosen before the key is set, as the key is applied with the scheme
    // configured at that time.
    if (sqlite3mc_config(db, "cipher", index) != index) return failed("Unsupported cipher: " + request.cipher);
    if (sqlite3_key_v2(db, "main", request.key.data(), static_cast<int>(request.key.size())) != SQLITE_OK)
      return failed(message_of(db));
  }
  // A wrong key, or a file that is not a database, shows here.
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failed(message_of(db));
  // A new encrypted file gets its first page, which holds the key's salt,
  // at once: a second connection that opened it still empty would pick a
  // salt of its own and never read what the first one writes.
  if (!request.key.empty() && !request.readonly && is_empty(db) &&
      sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failed(message_of(db));
  auto* c = new (std::nothrow) Connection{db, request.cipher_version};
  if (!c) return failed("out of memory");
  return c;
}

}  // namespace velmorine::drivers::sqlite_family

using velmorine::drivers::StoredResult;
using velmorine::drivers::sqlite_family::Connection;
namespace sf = velmorine::drivers::sqlite_family;
namespace d = velmorine::drivers;

QV_EXPORT void qv_close(void* connection) {
  auto* c = static_cast<Connection*>(connection);
  if (!c) return;
  sqlite3_close_v2(c->db);
  delete c;
}

// The bool is dropped here; a caller learns of a failure from the slot alone.
QV_EXPORT void qv_execute(void* connection, QvText sql, QvErrorSlot* slot) {
  sf::guarded(slot, [&] { return sf::run_all(static_cast<Connection*>(connection), d::view(sql), nullptr, slot); });
}

QV_EXPORT void qv_execute_batch(void* connection, const QvText* sql, QvErrorSlot* slot) {
  sf::guarded(slot, [&] { return sf::run_all(static_cast<Connection*>(connection), d::view(*sql), nullptr, slot); });
}

QV_EXPORT void qv_transaction(void* connection, const QvText* statements, uint64_t count, QvErrorSlot* slot) {
  sf::guarded(slot, [&] {
    auto* c = static_cast<Connection*>(connection);
    if (!sf::run_all(c, "BEGIN", nullptr, slot)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      if (!sf::run_all(c, d::view(statements[i]), nullptr, slot)) {
        // Some errors make SQLite roll back by itself, and a ROLLBACK would then fail, so
        // autocommit is checked first. Its own outcome is ignored, which leaves the first error in
        // the slot.
        if (!sqlite3_get_autocommit(c->db)) sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
      }
    }
    if (!sf::run_all(c, "COMMIT", nullptr, slot)) {
      // A COMMIT refused as busy leaves the transaction open; without this the next BEGIN on the
      // connection would fail.
      if (!sqlite3_get_autocommit(c->db)) sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    return true;
  });
}

QV_EXPORT void* qv_query(void* connection, QvText sql, QvErrorSlot* slot) {
  return sf::guarded(slot, [&]() -> void* {
    auto* c = static_cast<Connection*>(connection);
    auto result = std::make_unique<StoredResult>();
    // Answered from the stored text without asking SQLite, and only on a connection that was given
    // one.
    if (c->cipher_version && sf::is_cipher_version_pragma(d::view(sql))) {
      result->columns.emplace_back("cipher_version", "");
      result->rows.push_back({d::bytes_cell(QV_SQLITE_TEXT, *c->cipher_version)});
      return result.release();
    }
    if (!sf::run_all(c, d::view(sql), result.get(), slot)) return nullptr;
    // Ownership passes to the caller here; on an earlier return or an exception the unique_ptr
    // frees the result.
    return result.release();
  });
}

QV_EXPORT void qv_query_meta(QvQueryMeta* out, void* result) { static_cast<StoredResult*>(result)->meta(out); }
QV_EXPORT void qv_query_column(QvColumnInfo* out, void* result, uint64_t column) {
  static_cast<StoredResult*>(result)->column(out, column);
}
QV_EXPORT void qv_query_value(QvCell* out, void* result, uint64_t row, uint64_t column) {
  static_cast<StoredResult*>(result)->value(out, row, column);
}
QV_EXPORT void qv_free_query(void* result) { delete static_cast<StoredResult*>(result); }
QV_EXPORT void qv_free_error(QvErrorSlot slot) { d::free_error(slot); }
