/*
 * Runs the statements of the `agent` table. Each public coroutine waits for the store lock, then
 * passes the guarded connection to a synchronous helper that prepares, binds and runs one
 * statement. The guard is a local of the coroutine, so the lock is held until the helper has its
 * result and is given back on success and failure alike.
 */
#include <client_store/agents.hpp>

#include "statement.hpp"

namespace velmorine::client_store {

namespace {

StoreResult<std::vector<AgentItem>> run_agent_list(sqlite3* db) {
  auto s = Statement::prepare(db, "SELECT id, name, instructions FROM agent ORDER BY id");
  if (!s) return fail(s.error());
  // Columns are matched by name, so the SELECT must keep the names of AgentItem's fields.
  auto rows = agent_from_row(s->get());
  if (!rows) return fail(StoreError::deserialize(rows.error()));
  return std::move(*rows);
}

StoreResult<std::int64_t> run_agent_create(sqlite3* db, const std::string& name, const std::string& instructions) {
  // `config` is filled with an empty object, as AgentItem has no such field; RETURNING hands back
  // the new id from the same statement.
  auto s = Statement::prepare(db, "INSERT INTO agent (name, instructions, config) VALUES (?1, ?2, '{}') RETURNING id");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, name); !r) return fail(r.error());
  if (auto r = s->bind_text(2, instructions); !r) return fail(r.error());
  return single_int64(*s, "id");
}

StoreResult<void> run_agent_update(sqlite3* db, std::int64_t id, const std::string& name, const std::string& instructions) {
  // To SQLite an unknown id is no error: the UPDATE simply matches no row.
  auto s = Statement::prepare(db, "UPDATE agent SET name = ?1, instructions = ?2 WHERE id = ?3");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, name); !r) return r;
  if (auto r = s->bind_text(2, instructions); !r) return r;
  if (auto r = s->bind_int64(3, id); !r) return r;
  return s->execute();
}

StoreResult<void> run_agent_delete(sqlite3* db, std::int64_t id) {
  auto s = Statement::prepare(db, "DELETE FROM agent WHERE id = ?1");
  if (!s) return fail(s.error());
  if (auto r = s->bind_int64(1, id); !r) return r;
  return s->execute();
}

}  // namespace

awaitable<StoreResult<std::vector<AgentItem>>> list_agents(Client client) {
  auto guard = co_await lock_client_store(client);
  co_return run_agent_list(guard.db());
}

// The strings are taken by value so that they live in the coroutine frame while it waits for the
// lock.
awaitable<StoreResult<std::int64_t>> create_agent(Client client, std::string name, std::string instructions) {
  auto guard = co_await lock_client_store(client);
  co_return run_agent_create(guard.db(), name, instructions);
}

awaitable<StoreResult<void>> update_agent(Client client, std::int64_t id, std::string name, std::string instructions) {
  auto guard = co_await lock_client_store(client);
  co_return run_agent_update(guard.db(), id, name, instructions);
}

awaitable<StoreResult<void>> delete_agent(Client client, std::int64_t id) {
  auto guard = co_await lock_client_store(client);
  co_return run_agent_delete(guard.db(), id);
}

}  // namespace velmorine::client_store
