/*
 * Keeps chats as rows of the chat table, each with an integer id and the cid it is listed under,
 * and with config and messages held as JSON text. The public coroutines at the end wait for the
 * store lock and then run one synchronous helper on the guarded connection, so a helper never has
 * to lock for itself. last_accessed_at ties the calls together: reading a chat's detail stamps it,
 * and the chat with the newest stamp lends its config to the next one created.
 */
#include <client_store/chats.hpp>
#include <json/text_reader.hpp>
#include <json/write.hpp>

#include "statement.hpp"

namespace velmorine::client_store {

namespace {

// Reading the rows is also what runs the statement, so the reset's INSERT ... RETURNING can go
// through here as well as the list's SELECT. Bind every parameter before calling it.
StoreResult<std::vector<ChatSummary>> summaries(Statement& s) {
  auto rows = chat_summary_from_row(s.get());
  if (!rows) return fail(StoreError::deserialize(rows.error()));
  return std::move(*rows);
}

StoreResult<std::vector<ChatSummary>> run_chat_list(sqlite3* db, const std::string& cid) {
  // The highest ids come first and the limit cuts at the low end: with 1200 chats under one cid,
  // the 200 with the lowest ids are not returned.
  auto s = Statement::prepare(
      db, "SELECT id, name, last_message_at, last_accessed_at FROM chat WHERE cid = ?1 ORDER BY id DESC LIMIT 1000");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, cid); !r) return fail(r.error());
  return summaries(*s);
}

// A new chat starts with the config of the cid's most recently accessed chat. COALESCE supplies
// '{}' when the cid has no chat yet or that chat's config is NULL.
StoreResult<std::int64_t> run_chat_create(sqlite3* db, const std::string& cid) {
  // The copy of the settings and the insert are one statement.
  auto s = Statement::prepare(db,
                              "INSERT INTO chat (cid, name, config, messages) VALUES (?1, '', COALESCE((SELECT config "
                              "FROM chat WHERE cid = ?1 ORDER BY last_accessed_at DESC LIMIT 1), '{}'), '[]') "
                              "RETURNING id");
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, cid); !r) return fail(r.error());
  return single_int64(*s, "id");
}

// The statement passed in must use ?1, and nothing else, for the id.
StoreResult<void> run_with_id(sqlite3* db, const char* sql, std::int64_t id) {
  auto s = Statement::prepare(db, sql);
  if (!s) return fail(s.error());
  if (auto r = s->bind_int64(1, id); !r) return r;
  return s->execute();
}

// The settings kept, the old chats gone and the fresh chat inserted commit
// together: a failure part way leaves the connection's chats as they were.
StoreResult<ChatSummary> run_delete_all(sqlite3* db, const std::string& cid) {
  // Everything between BEGIN and COMMIT sits in this lambda, so each early return passes the
  // rollback check below.
  auto body = [&]() -> StoreResult<ChatSummary> {
    // The config has to be read before the DELETE; afterwards there is no row left to take it
    // from.
    auto select = Statement::prepare(db, "SELECT config FROM chat WHERE cid = ?1 ORDER BY last_accessed_at DESC LIMIT 1");
    if (!select) return fail(select.error());
    if (auto r = select->bind_text(1, cid); !r) return fail(r.error());
    auto config = single_text(*select, "config");
    if (!config) return fail(config.error());

    auto remove = Statement::prepare(db, "DELETE FROM chat WHERE cid = ?1");
    if (!remove) return fail(remove.error());
    if (auto r = remove->bind_text(1, cid); !r) return fail(r.error());
    if (auto r = remove->execute(); !r) return fail(r.error());

    auto insert = Statement::prepare(db,
                                     "INSERT INTO chat (cid, name, config, messages) VALUES (?1, '', COALESCE(?2, '{}'), "
                                     "'[]') RETURNING id, name, last_message_at, last_accessed_at");
    if (!insert) return fail(insert.error());
    if (auto r = insert->bind_text(1, cid); !r) return fail(r.error());
    // With no earlier chat there is no config to carry over, and COALESCE in the insert turns a
    // NULL ?2 into '{}'.
    if (auto r = insert->bind_optional_text(2, *config); !r) return fail(r.error());
    // The insert runs while its RETURNING row is read here, so this must come before the COMMIT.
    auto fresh = summaries(*insert);
    if (!fresh) return fail(fresh.error());
    if (fresh->size() != 1) return fail(no_rows_error());
    if (auto r = execute_plain(db, "COMMIT"); !r) return fail(r.error());
    return std::move(fresh->front());
  };
  // IMMEDIATE takes SQLite's write lock before the SELECT, so no other connection to the file can
  // change the chats between reading the config and deleting them.
  if (auto r = execute_plain(db, "BEGIN IMMEDIATE"); !r) return fail(r.error());
  auto done = body();
  // SQLite ends the transaction by itself on some errors, and autocommit is then on again and a
  // ROLLBACK would only fail. The rollback's own result is dropped so that the caller gets the
  // first error.
  if (!done && !sqlite3_get_autocommit(db)) (void)execute_plain(db, "ROLLBACK");
  return done;
}

// Reading a chat counts as using it, so the access time is written first. The two statements are
// not in one transaction: the new stamp stays even if the read after it fails.
StoreResult<json::Value> run_detail(sqlite3* db, std::int64_t id) {
  if (auto r = run_with_id(db, "UPDATE chat SET last_accessed_at = (unixepoch('subsec') * 1000) WHERE id = ?1", id); !r)
    return fail(r.error());
  // SQLite joins both columns into one object, so a single parse below covers them. The json()
  // calls embed the stored texts as JSON; without them each would arrive as a quoted string.
  auto s = Statement::prepare(
      db, "SELECT json_object('config', json(config), 'messages', json(messages)) FROM chat WHERE id = ?1");
  if (!s) return fail(s.error());
  if (auto r = s->bind_int64(1, id); !r) return fail(r.error());
  // The column has no alias, so the name given here repeats the expression in the SELECT; change
  // the two together.
  auto text = single_text(*s, "json_object('config', json(config), 'messages', json(messages))");
  if (!text) return fail(text.error());
  // An empty optional means there was no text to read, as for an id that matches no row.
  if (!*text) return fail(no_rows_error());
  auto value = json::parse(**text, json::ObjectOrder::Sorted);
  if (!value) return fail(StoreError::deserialize_json(value.error().message()));
  if (!value->is_object()) return fail(StoreError::deserialize_json("invalid type: expected a map"));
  return std::move(*value);
}

// ?1 = the text, ?2 = the id.
StoreResult<void> run_text_update(sqlite3* db, const char* sql, const std::string& text, std::int64_t id) {
  auto s = Statement::prepare(db, sql);
  if (!s) return fail(s.error());
  if (auto r = s->bind_text(1, text); !r) return r;
  if (auto r = s->bind_int64(2, id); !r) return r;
  return s->execute();
}

}  // namespace

// The parameters are taken by value because the coroutine frame must own them while it waits for
// the lock. The helpers can take references, since they run without suspending.
awaitable<StoreResult<std::vector<ChatSummary>>> list_chats(Client client, std::string cid) {
  auto guard = co_await lock_client_store(client);
  co_return run_chat_list(guard.db(), cid);
}

awaitable<StoreResult<std::int64_t>> create_chat(Client client, std::string cid) {
  auto guard = co_await lock_client_store(client);
  co_return run_chat_create(guard.db(), cid);
}

awaitable<StoreResult<void>> delete_chat(Client client, std::int64_t id) {
  auto guard = co_await lock_client_store(client);
  co_return run_with_id(guard.db(), "DELETE FROM chat WHERE id = ?1", id);
}

awaitable<StoreResult<ChatSummary>> delete_all_chats(Client client, std::string cid) {
  auto guard = co_await lock_client_store(client);
  co_return run_delete_all(guard.db(), cid);
}

awaitable<StoreResult<json::Value>> get_chat_detail(Client client, std::int64_t id) {
  auto guard = co_await lock_client_store(client);
  co_return run_detail(guard.db(), id);
}

awaitable<StoreResult<void>> update_chat_name(Client client, std::int64_t id, std::string name) {
  auto guard = co_await lock_client_store(client);
  co_return run_text_update(guard.db(), "UPDATE chat SET name = ?1 WHERE id = ?2", name, id);
}

awaitable<StoreResult<void>> update_chat_config(Client client, std::int64_t id, json::Value config) {
  // Turned into text before the lock is requested, so a large value does not hold up other users
  // of the store.
  const std::string text = json::to_compact(config);
  auto guard = co_await lock_client_store(client);
  co_return run_text_update(guard.db(), "UPDATE chat SET config = ?1 WHERE id = ?2", text, id);
}

awaitable<StoreResult<void>> update_chat_messages(Client client, std::int64_t id, json::Value messages) {
  const std::string text = json::to_compact(messages);
  auto guard = co_await lock_client_store(client);
  co_return run_text_update(
      guard.db(), "UPDATE chat SET messages = ?1, last_message_at = (unixepoch('subsec') * 1000) WHERE id = ?2", text, id);
}

}  // namespace velmorine::client_store
