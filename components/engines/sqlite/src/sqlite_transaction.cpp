// Several texts as one unit on the built-in engine.
#include <engines/sqlite/sqlite.hpp>

#include <sqlite3.h>

namespace velmorine::engines::sqlite {

namespace {

Result<void, DatabaseError> run_all(sqlite3* db, const std::vector<std::string>& sqls) {
  for (const auto& sql : sqls)
    if (auto ok = sqlite_execute_locked(db, sql); !ok) return ok;
  return sqlite_execute_locked(db, "COMMIT");
}

}  // namespace

awaitable<Result<void, DatabaseError>> sqlite_transaction(SqliteConnection conn, std::vector<std::string> sqls) {
  auto guard = co_await conn.mutex().lock();
  sqlite3* db = conn.handle();
  // A begin that fails (a transaction some earlier execute opened) ends here
  // and leaves that other transaction alone.
  if (auto begun = sqlite_execute_locked(db, "BEGIN DEFERRED"); !begun) co_return begun;
  auto result = run_all(db, sqls);
  // A failing text, or a commit that could not finish (a busy database),
  // leaves the transaction open; it must not linger into the next command.
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  co_return result;
}

}  // namespace velmorine::engines::sqlite
