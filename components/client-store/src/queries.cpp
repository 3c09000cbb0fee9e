/*
 * Stores saved queries and their run history in SQLite. Each public coroutine takes its arguments
 * by value, waits for the client store lock and passes the guarded handle to a plain function that
 * prepares, binds and steps the SQL. Those functions never suspend, so the lock covers the whole
 * database step, and their statements are finalized before the guard goes. Ids for queries and
 * history entries are generated here, not by the database.
 */
#include <client_store/operations.hpp>

#include <runtime/ids.hpp>
#include "statement.hpp"

namespace velmorine::client_store {

namespace {

// Binds texts to ?1, ?2, ... and runs the statement.
StoreResult<void> run_query_texts(sqlite3* db, const char* sql, std::initializer_list<std::string_view> texts) {
  auto s = Statement::prepare(db, sql);
  if (!s) return fail(s.error());
  // SQLite counts parameters from 1. With {content, qid}, content lands in ?1 and qid in ?2, so
  // the list order must follow the placeholder numbers.
  int i = 1;
  for (auto t : texts)
    if (auto r = s->bind_text(i++, t); !r) return r;
  // An UPDATE or DELETE that matches no row still finishes normally, so an unknown id is reported
  // as success.
  return s->execute();
}

StoreResult<void> run_query_insert(sqlite3* db, const std::string& qid, const std::string& cid, const std::string& name,
                             const std::string& content) {
  auto s = Statement::prepare(db, "INSERT INTO query (qid, cid, name, content, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!s) return fail(s.error());
  // Pointers keep the four strings from being copied into the list; each number must match its
  // placeholder in the SQL above.
  for (auto [i, t] : {std::pair{1, &qid}, {2, &cid}, {3, &name}, {4, &content}})
    if (auto r = s->bind_text(i, *t); !r) return r;
  // Read under the lock: queries created one after another never go back in time.
  if (auto r = s->bind_int64(5, unix_millis_now()); !r) return r;
  return s->execute();
}

StoreResult<std::string> run_select_content(sqlite3* db, const std::string& qid) {
  auto s = Statement::prepare(db, "SELECT content FROM query WHERE qid = ?1");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, qid); !r) return fail(r.error());
  auto text = single_text(*s, "content");
  if (!text) return fail(text.error());
  // An unknown qid becomes an error here, which keeps it apart from a query whose content is an
  // empty string.
  if (!*text) return fail(no_rows_error());
  return std::move(**text);
}

// Newest first; queries created in the same millisecond have no fixed order between them. An
// unknown cid gives an empty vector. The selected column names must match the field table in
// query_from_row, which looks columns up by name.
StoreResult<std::vector<QueryItem>> run_query_list(sqlite3* db, const std::string& cid) {
  auto s = Statement::prepare(db, "SELECT qid, name FROM query WHERE cid = ?1 ORDER BY created_at DESC");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, cid); !r) return fail(r.error());
  auto rows = query_from_row(s->get());
  if (!rows) return fail(StoreError::deserialize(rows.error()));
  return std::move(*rows);
}

// The copy is made inside SQLite: cid and content are kept, "Sales" becomes "Sales Copy", and id
// and creation time are new. If qid matches nothing, the SELECT yields no row, nothing is inserted
// and the call still succeeds.
StoreResult<void> run_duplicate(sqlite3* db, const std::string& new_qid, const std::string& qid) {
  auto s = Statement::prepare(db,
                              "\nINSERT INTO query (qid, cid, name, content, created_at)\n"
                              "SELECT ?1, cid, CONCAT(name, ' Copy'), content, ?2 FROM query WHERE qid = ?3");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, new_qid); !r) return r;
  if (auto r = s->bind_int64(2, unix_millis_now()); !r) return r;
  if (auto r = s->bind_text(3, qid); !r) return r;
  return s->execute();
}

// Both deletes share one transaction, so the history is not lost while its query stays. Each step
// runs only if the one before it succeeded, and the first error is the one returned.
StoreResult<void> run_query_delete(sqlite3* db, const std::string& qid) {
  if (auto r = execute_plain(db, "BEGIN DEFERRED"); !r) return r;
  auto done = run_query_texts(db, "DELETE FROM history WHERE qid = ?1", {qid});
  if (done) done = run_query_texts(db, "DELETE FROM query WHERE qid = ?1", {qid});
  if (done) done = execute_plain(db, "COMMIT");
  // Autocommit is off only while a transaction is open. SQLite may already have rolled back by
  // itself after some errors, and a second ROLLBACK would then fail. Its result is dropped so that
  // `done` keeps the original error.
  if (!done && !sqlite3_get_autocommit(db)) (void)execute_plain(db, "ROLLBACK");
  return done;
}

}  // namespace

awaitable<StoreResult<std::string>> insert_query(Client client, std::string cid, std::string name, std::string content) {
  std::string qid = new_uuid_v4();
  StoreResult<void> done;
  {
    // The guard ends with this block, so the lock is free before the result is built.
    auto guard = co_await lock_client_store(client);
    done = run_query_insert(guard.db(), qid, cid, name, content);
  }
  if (!done) co_return fail(done.error());
  co_return qid;
}

awaitable<StoreResult<std::string>> select_query_content(Client client, std::string qid) {
  auto guard = co_await lock_client_store(client);
  co_return run_select_content(guard.db(), qid);
}

awaitable<StoreResult<std::vector<QueryItem>>> list_queries(Client client, std::string cid) {
  auto guard = co_await lock_client_store(client);
  co_return run_query_list(guard.db(), cid);
}

// Leaves created_at alone, so an edited query keeps its place in the list.
awaitable<StoreResult<void>> update_query_content(Client client, std::string qid, std::string content) {
  auto guard = co_await lock_client_store(client);
  co_return run_query_texts(guard.db(), "UPDATE query SET content = ?1 WHERE qid = ?2", {content, qid});
}

awaitable<StoreResult<void>> rename_saved_query(Client client, std::string qid, std::string name) {
  auto guard = co_await lock_client_store(client);
  co_return run_query_texts(guard.db(), "UPDATE query SET name = ?1 WHERE qid = ?2", {name, qid});
}

// The new id is not returned; callers find the copy through list_queries, sorted by its fresh
// creation time.
awaitable<StoreResult<void>> duplicate_saved_query(Client client, std::string qid) {
  std::string new_qid = new_uuid_v4();
  auto guard = co_await lock_client_store(client);
  co_return run_duplicate(guard.db(), new_qid, qid);
}

awaitable<StoreResult<void>> delete_saved_query(Client client, std::string qid) {
  auto guard = co_await lock_client_store(client);
  co_return run_query_delete(guard.db(), qid);
}

// ---- History.

namespace {

StoreResult<void> run_history_insert(sqlite3* db, const std::string& cid, const std::string& qid,
                                     const std::string& content, const std::optional<std::string>& error) {
  const std::string hid = new_uuid_v4();
  auto s = Statement::prepare(db,
                              "INSERT INTO history (hid, cid, qid, content, error, created_at) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!s) return fail(s.error());
  for (auto [i, t] : {std::pair{1, &hid}, {2, &cid}, {3, &qid}, {4, &content}})
    if (auto r = s->bind_text(i, *t); !r) return r;
  // A run without an error stores NULL, which history_from_row reads back as an empty optional.
  if (auto r = s->bind_optional_text(5, error); !r) return r;
  if (auto r = s->bind_int64(6, unix_millis_now()); !r) return r;
  return s->execute();
}

// Returns one page, newest first. SQLite treats a negative limit as no limit and a negative offset
// as zero.
StoreResult<std::vector<HistoryItem>> run_history_list(sqlite3* db, const std::string& qid, std::int64_t limit,
                                                       std::int64_t offset) {
  auto s = Statement::prepare(db,
                              "SELECT hid, content, error, created_at FROM history WHERE qid = ?1 "
                              "ORDER BY created_at DESC LIMIT ?2 OFFSET ?3");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, qid); !r) return fail(r.error());
  if (auto r = s->bind_int64(2, limit); !r) return fail(r.error());
  if (auto r = s->bind_int64(3, offset); !r) return fail(r.error());
  auto rows = history_from_row(s->get());
  // One row that can't be mapped fails the whole page; no partial list is returned.
  if (!rows) return fail(StoreError::deserialize(rows.error()));
  return std::move(*rows);
}

}  // namespace

awaitable<StoreResult<void>> insert_query_history(Client client, std::string cid, std::string qid, std::string content,
                                                  std::optional<std::string> error) {
  auto guard = co_await lock_client_store(client);
  co_return run_history_insert(guard.db(), cid, qid, content, error);
}

// Pages count from 1: page 3 with limit 20 skips 40 rows, page 1 skips none. Page 0 gives offset
// -20, which SQLite reads as 0, so it shows the same rows as page 1.
awaitable<StoreResult<std::vector<HistoryItem>>> list_query_history(Client client, std::string qid, std::int32_t page,
                                                                    std::int32_t limit) {
  // |page - 1| <= 2^31 and |limit| <= 2^31, so the product fits in 64 bits.
  const std::int64_t offset = (static_cast<std::int64_t>(page) - 1) * static_cast<std::int64_t>(limit);
  auto guard = co_await lock_client_store(client);
  co_return run_history_list(guard.db(), qid, limit, offset);
}

// Clears the runs but keeps the saved query, unlike delete_saved_query.
awaitable<StoreResult<void>> delete_query_history(Client client, std::string qid) {
  auto guard = co_await lock_client_store(client);
  co_return run_query_texts(guard.db(), "DELETE FROM history WHERE qid = ?1", {qid});
}

}  // namespace velmorine::client_store
