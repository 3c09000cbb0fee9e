/*
 * Opens a database file and returns a connection whose shared state owns the SQLite handle. The
 * path is checked first, then the file is opened, the busy timeout set, the initial text run and
 * the schema table probed. The state takes the handle over only at the end, so each earlier
 * failure has to close it by hand.
 */
#include <engines/sqlite/sqlite.hpp>

#include <sqlite3.h>

namespace velmorine::engines::sqlite {

SqliteConnection::State::~State() {
  if (db) sqlite3_close_v2(db);
}

Result<SqliteConnection, DatabaseError> sqlite_open(std::string path, bool readonly,
                                                    std::optional<std::string> initial) {
  // c_str() ends at the first NUL, so "a\0b" would otherwise open a file named "a".
  if (path.find('\0') != std::string::npos)
    return fail(DatabaseError::engine("Could not convert path to a C string: it holds a NUL character"));

  const int flags = (readonly ? sqlite_readonly_flags : sqlite_readwrite_flags) | SQLITE_OPEN_EXRESCODE;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed;
    // without one, the code's generic text is used.
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return fail(DatabaseError::engine(std::move(text)));
  }
  sqlite3_busy_timeout(db, 5000);

  if (initial) {
    char* error = nullptr;
    // The statements run one by one, so those before a failing one keep their effect unless the
    // text opened a transaction.
    if (sqlite3_exec(db, initial->c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string text = error ? error : sqlite3_errmsg(db);
      sqlite3_free(error);
      sqlite3_close_v2(db);
      return fail(DatabaseError::engine(std::move(text)));
    }
  }
  // Opening reads nothing of the file; preparing a statement on the schema
  // table does, and fails for a file that is not a database.
  if (sqlite3_exec(db, "SELECT * FROM sqlite_master LIMIT 0;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The message belongs to the handle, so it is copied before the close.
    std::string text = sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    return fail(DatabaseError::engine(std::move(text)));
  }
  return SqliteConnection(std::make_shared<SqliteConnection::State>(db));
}

}  // namespace velmorine::engines::sqlite
