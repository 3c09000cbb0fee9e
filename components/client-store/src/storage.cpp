/*
 * Keeps text values per cid and key in the storage table. One function reads, another runs the
 * writes, and each public coroutine holds the store lock while its function works. A missing key
 * reads as an empty optional and deletes as success.
 */
#include <client_store/operations.hpp>

#include "statement.hpp"

namespace velmorine::client_store {

namespace {

StoreResult<std::optional<std::string>> run_get(sqlite3* db, const std::string& cid, const std::string& key) {
  auto s = Statement::prepare(db, "SELECT value FROM storage WHERE cid = ?1 AND key = ?2");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, cid); !r) return fail(r.error());
  if (auto r = s->bind_text(2, key); !r) return fail(r.error());
  return single_text(*s, "value");
}

// The pointers refer to the calling coroutine's parameters, which live until it finishes.
StoreResult<void> run_storage_texts(sqlite3* db, const char* sql, std::initializer_list<const std::string*> texts) {
  auto s = Statement::prepare(db, sql);
  if (!s) return fail(s.error());
  int i = 1;
  for (auto* t : texts)
    if (auto r = s->bind_text(i++, *t); !r) return r;
  return s->execute();
}

}  // namespace

awaitable<StoreResult<std::optional<std::string>>> get_storage_value(Client client, std::string cid, std::string key) {
  auto guard = co_await lock_client_store(client);
  co_return run_get(guard.db(), cid, key);
}

awaitable<StoreResult<void>> set_storage_value(Client client, std::string cid, std::string key, std::string value) {
  auto guard = co_await lock_client_store(client);
  // OR REPLACE first removes a row that conflicts on a unique key, so overwriting depends on (cid,
  // key) being unique in the schema.
  co_return run_storage_texts(guard.db(), "INSERT OR REPLACE INTO storage (cid, key, value) VALUES (?1, ?2, ?3)",
                      {&cid, &key, &value});
}

awaitable<StoreResult<void>> delete_storage_value(Client client, std::string cid, std::string key) {
  auto guard = co_await lock_client_store(client);
  co_return run_storage_texts(guard.db(), "DELETE FROM storage WHERE cid = ?1 AND key = ?2", {&cid, &key});
}

}  // namespace velmorine::client_store
