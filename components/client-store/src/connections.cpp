/*
 * Stores connections as rows whose config column is sealed under the store's key, and keeps their
 * order in the sort column. Writers encrypt before they ask for the store lock, and the listing
 * decrypts after giving it back, so the lock mostly covers SQL alone. An update is the exception:
 * it test-opens the stored row under the same lock as the write. Deleting a connection also clears
 * the rows that other tables hold for its cid.
 */
#include <client_store/crypto.hpp>
#include <client_store/operations.hpp>

#include <connection_config/write.hpp>

#include "statement.hpp"

#include <openssl/crypto.h>

namespace velmorine::client_store {

using connection_config::ConnectionConfig;
using connection_config::ConnectionItemResult;

namespace {

// The configs come back still sealed; list_connections opens them once the lock is released.
StoreResult<std::vector<ConnectionRow>> read_connection_rows(sqlite3* db) {
  auto s = Statement::prepare(db, "SELECT cid, name, config FROM connection ORDER BY sort");
  if (!s) return fail(s.error());
  auto rows = connection_from_row(s->get());
  if (!rows) return fail(StoreError::deserialize(rows.error()));
  return std::move(*rows);
}

// A new connection goes to the end: with sort values 1, 2 and 5 it gets 6, and in an empty table
// COALESCE makes it 0 + 1 = 1.
StoreResult<void> run_connection_insert(sqlite3* db, const std::string& cid, const std::string& name,
                             const std::vector<std::uint8_t>& config) {
  // The position is computed inside the statement, under the lock, so two
  // connections created at once get different places.
  auto s = Statement::prepare(db,
                              "INSERT INTO connection (cid, name, config, sort) VALUES (?1, ?2, ?3, "
                              "(SELECT COALESCE(MAX(sort), 0) + 1 FROM connection))");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, cid); !r) return r;
  if (auto r = s->bind_text(2, name); !r) return r;
  if (auto r = s->bind_blob(3, config); !r) return r;
  return s->execute();
}

// sort is left alone, so an edited connection keeps its place in the list.
StoreResult<void> run_connection_update(sqlite3* db, const std::string& cid, const std::string& name,
                             const std::vector<std::uint8_t>& config) {
  auto s = Statement::prepare(db, "UPDATE connection SET name = ?1, config = ?2 WHERE cid = ?3");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, name); !r) return r;
  if (auto r = s->bind_blob(2, config); !r) return r;
  if (auto r = s->bind_text(3, cid); !r) return r;
  return s->execute();
}

// Whether the row that an update would replace is readable under the store's
// key; a missing row is (the update then changes nothing). Sealed under
// another key, it is that key's to change: overwriting it would lose it.
StoreResult<bool> stored_row_opens(sqlite3* db, const std::string& cid, const ConfigKey& key) {
  auto s = Statement::prepare(db, "SELECT config FROM connection WHERE cid = ?1");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, cid); !r) return fail(r.error());
  // Stepped by hand because the three outcomes differ: no row allows the update, a row must be
  // tested, and anything else is a database error.
  const int rc = sqlite3_step(s->get());
  if (rc == SQLITE_DONE) return true;
  if (rc != SQLITE_ROW) return fail(database_error(db));
  // The pointer belongs to the statement and is valid only until it is stepped, reset or
  // finalized, so the row is opened while s is still alive. A NULL or empty config gives size 0,
  // which open_sealed refuses as too short.
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(s->get(), 0));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(s->get(), 0));
  auto opened = open_sealed(std::span<const std::uint8_t>(bytes, size), key);
  // Only the yes or no is wanted, so the decrypted bytes are wiped before their buffer is freed.
  if (opened && !opened->empty()) OPENSSL_cleanse(opened->data(), opened->size());
  // Every failure to open counts as not readable: GCM authentication fails in the same way for a
  // wrong key and for altered bytes.
  return opened.has_value();
}

// One CASE branch per listed id, ids bound as values so none ever becomes
// statement text; the numbers are our own.
std::string sort_statement(std::size_t count) {
  // A count of 2 gives "UPDATE connection SET sort = CASE cid WHEN ?1 THEN 1 WHEN ?2 THEN 2 ELSE
  // sort END". Connections that are not listed keep their number through the ELSE, and for an id
  // listed twice the first branch wins.
  std::string sql = "UPDATE connection SET sort = CASE cid";
  for (std::size_t i = 1; i <= count; ++i)
    sql += " WHEN ?" + std::to_string(i) + " THEN " + std::to_string(i);
  sql += " ELSE sort END";
  return sql;
}

StoreResult<void> run_sort(sqlite3* db, const std::string& sql, const std::vector<std::string>& cids) {
  auto s = Statement::prepare(db, sql);
  if (!s) return fail(s.error());
  // SQLite numbers parameters from 1, so cids[0] is bound to ?1 and thereby gets position 1.
  for (std::size_t i = 0; i < cids.size(); ++i)
    if (auto r = s->bind_text(static_cast<int>(i + 1), cids[i]); !r) return r;
  return s->execute();
}

StoreResult<void> run_connection_delete(sqlite3* db, const std::string& cid) {
  // Each statement takes the cid as ?1, which lets one loop bind and run them all. A table added
  // here must keep to that.
  static const char* const statements[] = {
      "DELETE FROM history WHERE cid = ?1", "DELETE FROM query WHERE cid = ?1",      "DELETE FROM dashboard WHERE cid = ?1",
      "DELETE FROM chat WHERE cid = ?1",    "DELETE FROM connection WHERE cid = ?1", "DELETE FROM storage WHERE cid = ?1",
  };
  // DEFERRED takes no lock yet; the first DELETE asks for the write lock.
  if (auto r = execute_plain(db, "BEGIN DEFERRED"); !r) return r;
  auto body = [&]() -> StoreResult<void> {
    for (const char* sql : statements) {
      auto s = Statement::prepare(db, sql);
      if (!s) return fail(s.error());
      if (auto r = s->bind_text(1, cid); !r) return r;
      if (auto r = s->execute(); !r) return r;
    }
    // Committing inside the lambda sends a failed COMMIT through the rollback check too.
    return execute_plain(db, "COMMIT");
  };
  auto done = body();
  // Autocommit is still off only while the transaction is open, so nothing is rolled back twice,
  // and the caller sees the error that stopped the work.
  if (!done && !sqlite3_get_autocommit(db)) (void)execute_plain(db, "ROLLBACK");
  return done;
}

}  // namespace

awaitable<StoreResult<std::vector<ConnectionItemResult>>> list_connections(Client client) {
  // A placeholder failure, since the result must be declared outside the locked block; the read
  // below replaces it.
  StoreResult<std::vector<ConnectionRow>> rows = fail(StoreError::database(""));
  {
    // The guard ends with this block, so decrypting the rows does not keep others from the store.
    auto guard = co_await lock_client_store(client);
    rows = read_connection_rows(guard.db());
  }
  if (!rows) co_return fail(rows.error());
  std::vector<ConnectionItemResult> out;
  out.reserve(rows->size());
  for (auto& row : *rows) {
    auto config = decrypt_connection_config(row.config, client.config_key());
    if (!config) continue;  // unreadable rows are left out, never reported
    out.push_back(ConnectionItemResult{std::move(row.cid), std::move(row.name), std::move(*config)});
  }
  co_return out;
}

awaitable<StoreResult<std::string>> insert_connection(Client client, std::string name, ConnectionConfig config) {
  // Sealing comes first: if it fails, neither the lock nor the table has been touched.
  auto sealed = encrypt_connection_config(config, client.config_key());
  if (!sealed) co_return fail(StoreError::crypto(sealed.error()));
  // The id is made here and not by the database, and the caller receives it only after the insert
  // has succeeded.
  std::string cid = new_uuid_v4();
  StoreResult<void> done;
  {
    auto guard = co_await lock_client_store(client);
    done = run_connection_insert(guard.db(), cid, name, *sealed);
  }
  if (!done) co_return fail(done.error());
  co_return cid;
}

awaitable<StoreResult<void>> update_connection(Client client, std::string cid, std::string name,
                                               ConnectionConfig config) {
  auto sealed = encrypt_connection_config(config, client.config_key());
  if (!sealed) co_return fail(StoreError::crypto(sealed.error()));
  // Held until the update is done. Released between the check and the write, it would let another
  // task replace the row that was just checked.
  auto guard = co_await lock_client_store(client);
  auto readable = stored_row_opens(guard.db(), cid, client.config_key());
  if (!readable) co_return fail(readable.error());
  if (!*readable) co_return fail(StoreError::sealed_under_another_key("connection"));
  co_return run_connection_update(guard.db(), cid, name, *sealed);
}

awaitable<StoreResult<void>> sort_connections(Client client, std::vector<std::string> cids) {
  // Nothing listed, nothing to move (a CASE without a branch is not SQL).
  if (cids.empty()) co_return StoreResult<void>{};
  // The order of the list becomes the order of the connections, numbered from 1.
  const std::string sql = sort_statement(cids.size());
  auto guard = co_await lock_client_store(client);
  co_return run_sort(guard.db(), sql, cids);
}

awaitable<StoreResult<void>> delete_connection_rows(Client client, std::string cid) {
  auto guard = co_await lock_client_store(client);
  co_return run_connection_delete(guard.db(), cid);
}

// Three items reserve 2 + 3 * 640 = 1922 bytes. That is only an estimate, and longer items simply
// make the string grow.
std::string connection_list_json(const std::vector<ConnectionItemResult>& list) {
  std::string out;
  // One growth step for the common case: a stored item writes a few hundred bytes.
  out.reserve(2 + list.size() * 640);
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The comma goes before every item but the first, so an empty list comes out as "[]".
    if (i) out += ',';
    connection_config::serialize_connection_item_result(list[i], out);
  }
  out += ']';
  return out;
}

}  // namespace velmorine::client_store
