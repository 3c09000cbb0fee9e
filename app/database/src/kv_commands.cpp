// The key-value commands. Each reads its arguments, takes a clone of the
// window's connection, requires its key-value session and awaits one
// operation of it; the reply is compact JSON, a failure the error's text.
#include <app_database/database_commands.hpp>

#include <kvdb/backend.hpp>
#include <kvdb/values_json.hpp>

#include <type_traits>

namespace velmorine::app_database {

using database::CommandError;
using ipc::CallInfo;
using ipc::CommandOutcome;
using kvdb::Cursor;
using kvdb::Key;
using kvdb::KvBackend;
using kvdb::KvSetInput;

namespace {

// Wraps the client error as a DatabaseError first, so a failed operation reaches the page through
// the same CommandError conversion as the wrong-type failure in backend_of.
ipc::CommandFailure kv_failure(kvdb::KvError e) {
  return into_invoke_error(CommandError::from(database::DatabaseError::of_client(e)));
}

// The first step of each command body. Both of its failures are already CommandFailures, so
// callers forward them unchanged and keep kv_failure for errors of the operation itself. The label
// is taken by value because the coroutine may be suspended after the caller's string is gone.
awaitable<Result<std::shared_ptr<KvBackend>, ipc::CommandFailure>> backend_of(std::shared_ptr<DatabaseState> state,
                                                                              std::string label) {
  auto conn = co_await state->store.get_connection(std::move(label));
  if (!conn) co_return fail(into_invoke_error(std::move(conn.error())));
  // The cast gives null for an empty key_value as well as for a session of another type, so one
  // check covers both. The resulting pointer shares ownership: the backend outlives conn, which
  // ends with this coroutine, and stays alive while the caller awaits an operation on it.
  auto backend = std::dynamic_pointer_cast<KvBackend>(conn->key_value);
  if (!backend) co_return fail(into_invoke_error(CommandError::from(database::DatabaseError::invalid_database_type())));
  co_return backend;
}

// T is deduced without const or reference, so the comparison below sees the plain result type.
// Only kvdb::KvInput itself takes the sized branch; a type that merely contains one would start
// with the small buffer.
template <class T>
CommandOutcome json_reply(const T& value) {
  std::string out;
  // A key's value may be large: its text gets its room at once.
  if constexpr (std::is_same_v<T, kvdb::KvInput>) {
    out.reserve(kvdb::json_size_hint(value));
  } else {
    // Only a starting capacity: a longer reply still fits, as the string grows while it is
    // written.
    out.reserve(128);
  }
  json::write_as(out, value);
  return ipc::reply_json(std::move(out));
}

// Parameters are taken by value, here and in the other bodies, because the coroutine frame must
// own them: the table's lambda returns the awaitable and its own arguments are gone before the
// work is finished.
awaitable<CommandOutcome> namespaces_body(std::shared_ptr<DatabaseState> state, CallInfo call) {
  auto b = co_await backend_of(state, call.window_label);
  if (!b) co_return fail(std::move(b.error()));
  // b stays in the coroutine frame across this await, and with it the shared pointer that keeps
  // the backend alive until the operation has ended.
  auto r = co_await (*b)->namespaces();
  if (!r) co_return fail(kv_failure(std::move(r.error())));
  co_return json_reply(*r);
}

awaitable<CommandOutcome> keys_body(std::shared_ptr<DatabaseState> state, CallInfo call, std::string ns,
                                    std::optional<Cursor> cursor, std::optional<std::string> search) {
  auto b = co_await backend_of(state, call.window_label);
  if (!b) co_return fail(std::move(b.error()));
  // The 100 is fixed here, so a caller can vary only the namespace, the cursor and the search
  // text. An absent cursor or search is passed on as an empty optional, not as an empty string.
  auto r = co_await (*b)->keys(std::move(ns), std::move(cursor), 100, std::move(search));
  if (!r) co_return fail(kv_failure(std::move(r.error())));
  co_return json_reply(*r);
}

awaitable<CommandOutcome> get_body(std::shared_ptr<DatabaseState> state, CallInfo call, std::string ns, Key key) {
  auto b = co_await backend_of(state, call.window_label);
  if (!b) co_return fail(std::move(b.error()));
  auto r = co_await (*b)->get(std::move(ns), std::move(key));
  if (!r) co_return fail(kv_failure(std::move(r.error())));
  co_return json_reply(*r);
}

awaitable<CommandOutcome> get_content_body(std::shared_ptr<DatabaseState> state, CallInfo call, std::string ns,
                                           Key key) {
  auto b = co_await backend_of(state, call.window_label);
  if (!b) co_return fail(std::move(b.error()));
  auto r = co_await (*b)->get_content(std::move(ns), std::move(key));
  if (!r) co_return fail(kv_failure(std::move(r.error())));
  co_return json_reply(*r);
}

awaitable<CommandOutcome> download_body(std::shared_ptr<DatabaseState> state, CallInfo call, std::string ns, Key key,
                                        std::string path) {
  auto b = co_await backend_of(state, call.window_label);
  if (!b) co_return fail(std::move(b.error()));
  // The path goes to the backend together with the key, and the content does not come back through
  // this body. The result is checked for an error only, and the page gets null on success.
  auto r = co_await (*b)->download_content(std::move(ns), std::move(key), std::move(path));
  if (!r) co_return fail(kv_failure(std::move(r.error())));
  co_return ipc::reply_null();
}

awaitable<CommandOutcome> set_body(std::shared_ptr<DatabaseState> state, CallInfo call, std::string ns, Key key,
                                   KvSetInput value) {
  auto b = co_await backend_of(state, call.window_label);
  if (!b) co_return fail(std::move(b.error()));
  // The value has already been turned into a KvSetInput by the argument reader in the table, so
  // this body does no parsing and can hand it straight on.
  auto r = co_await (*b)->set(std::move(ns), std::move(key), std::move(value));
  if (!r) co_return fail(kv_failure(std::move(r.error())));
  co_return ipc::reply_null();
}

awaitable<CommandOutcome> delete_body(std::shared_ptr<DatabaseState> state, CallInfo call, std::string ns, Key key) {
  auto b = co_await backend_of(state, call.window_label);
  if (!b) co_return fail(std::move(b.error()));
  // Success replies null, so anything remove reports besides an error does not reach the page.
  auto r = co_await (*b)->remove(std::move(ns), std::move(key));
  if (!r) co_return fail(kv_failure(std::move(r.error())));
  co_return ipc::reply_null();
}

awaitable<CommandOutcome> run_command_body(std::shared_ptr<DatabaseState> state, CallInfo call, std::string ns,
                                           std::string command, bool readonly) {
  auto b = co_await backend_of(state, call.window_label);
  if (!b) co_return fail(std::move(b.error()));
  auto r = co_await (*b)->run_command(std::move(ns), std::move(command), readonly);
  if (!r) co_return fail(kv_failure(std::move(r.error())));
  // The output is written by write_command_output and not by write_as, so json_reply cannot be
  // used and the string is built here, with the same starting capacity of 128.
  std::string out;
  out.reserve(128);
  kvdb::write_command_output(out, *r);
  co_return ipc::reply_json(std::move(out));
}

// Shared by the five commands that take a key, so they agree on the argument's name and on how it
// is read.
ipc::Arg<ipc::RecordReader<Key>> key_arg() { return ipc::record("key", &kvdb::key_from_value); }

}  // namespace

// Each lambda captures its own copy of the shared pointer, so the state lives at least as long as
// the table's entries. The readers listed after a lambda fill its parameters after CallInfo, in
// order.
void add_kv_commands(std::vector<ipc::CommandEntry>& table, std::shared_ptr<DatabaseState> state) {
  table.push_back(ipc::async_command("kv_namespaces",
                                     [state](CallInfo call) { return namespaces_body(state, std::move(call)); }));
  // The cursor reader is spelled out because its second template argument, true, makes the
  // argument optional, matching the std::optional<Cursor> the lambda takes.
  table.push_back(ipc::async_command(
      "kv_keys",
      [state](CallInfo call, std::string ns, std::optional<Cursor> cursor, std::optional<std::string> search) {
        // The state is copied while the rest is moved: the entry serves later requests too, but
        // the call and its arguments belong to this one.
        return keys_body(state, std::move(call), std::move(ns), std::move(cursor), std::move(search));
      },
      ipc::text("namespace"), ipc::Arg<ipc::RecordReader<Cursor, true>>{"cursor", {&kvdb::cursor_from_value}},
      ipc::optional_text("search")));
  table.push_back(ipc::async_command(
      "kv_get",
      [state](CallInfo call, std::string ns, Key key) {
        return get_body(state, std::move(call), std::move(ns), std::move(key));
      },
      ipc::text("namespace"), key_arg()));
  table.push_back(ipc::async_command(
      "kv_get_content",
      [state](CallInfo call, std::string ns, Key key) {
        return get_content_body(state, std::move(call), std::move(ns), std::move(key));
      },
      ipc::text("namespace"), key_arg()));
  table.push_back(ipc::async_command(
      "kv_download_content",
      [state](CallInfo call, std::string ns, Key key, std::string path) {
        return download_body(state, std::move(call), std::move(ns), std::move(key), std::move(path));
      },
      ipc::text("namespace"), key_arg(), ipc::text("path")));
  table.push_back(ipc::async_command(
      "kv_set",
      [state](CallInfo call, std::string ns, Key key, KvSetInput value) {
        return set_body(state, std::move(call), std::move(ns), std::move(key), std::move(value));
      },
      ipc::text("namespace"), key_arg(), ipc::record("value", &kvdb::kv_input_from_value)));
  table.push_back(ipc::async_command(
      "kv_delete",
      [state](CallInfo call, std::string ns, Key key) {
        return delete_body(state, std::move(call), std::move(ns), std::move(key));
      },
      ipc::text("namespace"), key_arg()));
  // Namespace and command are both text, so exchanging their readers would still compile and would
  // swap the two values without an error.
  table.push_back(ipc::async_command(
      "kv_run_command",
      [state](CallInfo call, std::string ns, std::string command, bool readonly) {
        return run_command_body(state, std::move(call), std::move(ns), std::move(command), readonly);
      },
      ipc::text("namespace"), ipc::text("command"), ipc::boolean("readonly")));
}

}  // namespace velmorine::app_database
