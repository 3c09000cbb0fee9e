// Each command reads the store handle, then its arguments by key in order;
// the first failure answers the shell's text. Store failures reach the page
// as the display text of StoreError.
#include <app_client/commands.hpp>
#include <app_client/query_files.hpp>
#include <app/data_dir.hpp>
#include <client_store/operations.hpp>
#include <connection_config/read.hpp>
#include <connection_config/write.hpp>
#include <json/write.hpp>
#include <runtime/blocking.hpp>

#include "command_groups.hpp"

#include <cstdio>
#include <functional>

namespace velmorine::app_client {

// Defined outside the unnamed namespace because the assistant and dashboard groups, and the
// null_or_failure template in the header, link against it.
ipc::CommandOutcome store_failure(const client_store::StoreError& e) { return ipc::fail_text(e.message()); }

// Encodes `text` as a JSON string, so the page parses every reply the same way: an id `q1` is sent
// as `"q1"`, quotes included.
ipc::CommandOutcome json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return ipc::reply_json(std::move(out));
}

using client_store::Client;
using client_store::StoreError;
using connection_config::ConnectionConfig;
using ipc::CallInfo;
using ipc::CommandOutcome;

namespace {

// ---- Connections.

awaitable<CommandOutcome> connection_list(Client client, CallInfo) {
  auto list = co_await client_store::list_connections(client);
  if (!list) co_return store_failure(list.error());
  co_return ipc::reply_json(client_store::connection_list_json(*list));
}

// By the time this runs `config` is already a ConnectionConfig, so an argument that could not be
// read as one has been refused without touching the store. The new connection's id is the reply.
awaitable<CommandOutcome> create_connection(Client client, CallInfo, std::string name, ConnectionConfig config) {
  auto cid = co_await client_store::insert_connection(client, std::move(name), std::move(config));
  if (!cid) co_return store_failure(cid.error());
  co_return json_string(*cid);
}

// `cid` and `name` are both strings, so their order here has to match the order of the readers in
// the registration; a swap would compile.
awaitable<CommandOutcome> update_connection(Client client, CallInfo, std::string cid, std::string name,
                                            ConnectionConfig config) {
  co_return null_or_failure(
      co_await client_store::update_connection(client, std::move(cid), std::move(name), std::move(config)));
}

// The whole list is passed on in the order the page sent it; nothing here drops duplicates or
// unknown ids.
awaitable<CommandOutcome> connection_sort(Client client, CallInfo, std::vector<std::string> cids) {
  co_return null_or_failure(co_await client_store::sort_connections(client, std::move(cids)));
}

// Drops the label's saved geometry first, so the close handling does not
// write it again, then asks the shell to close the window.
void forget_and_close(app::App* app, const std::string& label) {
  app->window_state_manager().remove_window_state(label);
  // A connection may have no open window, hence the test. The result of close is discarded on
  // purpose: the rows are already gone, so a window that will not close must not turn the deletion
  // into a failure.
  if (app->shell.has_window(label)) (void)app->shell.close(label);
}

// Rows go first and windows second. If the store refuses, the command returns before
// forget_and_close, so the windows stay open and their saved geometry is kept.
awaitable<CommandOutcome> delete_connection(Client client, app::App* app, CallInfo, std::string cid) {
  // `cid` is passed without std::move because the window labels below are still built from it.
  auto done = co_await client_store::delete_connection_rows(client, cid);
  if (!done) co_return store_failure(done.error());
  // The store lock is free again here.
  forget_and_close(app, cid);
  // Two labels belong to one connection: for cid `c7` the windows `c7` and `backup_c7` are both
  // forgotten and closed.
  forget_and_close(app, "backup_" + cid);
  co_return ipc::reply_null();
}

// ---- Saved-query files.

CommandOutcome background_failed() { return store_failure(StoreError::io("background task failed")); }

// Reads the SQL from the store first, then writes the file on the blocking pool so that disk work
// does not hold up the coroutine's thread. An unknown or unreadable query therefore fails before
// the target file is touched.
awaitable<CommandOutcome> export_query(Client client, app::App* app, CallInfo, std::string qid, std::string path) {
  auto text = co_await client_store::select_query_content(client, std::move(qid));
  if (!text) co_return store_failure(text.error());
  // Named, not a temporary of the co_await expression (g++ 12 destroys
  // those twice).
  auto job = [path = std::move(path), t = std::move(*text)] { return write_query_file(path, t); };
  auto written = co_await runtime::run_blocking(app->runtime.blocking_pool(), std::move(job));
  // Two results are nested here. The outer one tells whether the pool ran the job at all; the
  // inner one, `*written`, is what write_query_file returned and carries its own error text.
  if (!written) co_return background_failed();
  co_return null_or_failure(*written);
}

// The reverse order of export_query: the file is read and checked before the store is called, so a
// refused file leaves no query behind.
awaitable<CommandOutcome> import_query(Client client, app::App* app, CallInfo, std::string cid, std::string path) {
  // The job takes a copy of `path` instead of moving it, because the query's name is derived from
  // the same path after the job has finished.
  auto job = [p = path] { return read_query_file(p); };
  auto text = co_await runtime::run_blocking(app->runtime.blocking_pool(), std::move(job));
  if (!text) co_return background_failed();
  // The layers are, from the outside: the pool's result, read_query_file's result, and the text.
  // `!text` has ruled out the first, this line rules out the second, and so `**text` below is
  // valid.
  if (!*text) co_return store_failure(text->error());
  // The saved query is named after the file, extension included: `/tmp/report.sql` gives
  // `report.sql`.
  auto qid = co_await client_store::insert_query(client, std::move(cid), query_name_from_path(path), std::move(**text));
  // The new query's id is dropped and success answers null, unlike create_query, so the page must
  // list the queries again to find it.
  co_return null_or_failure(qid);
}

// ---- Saved queries.

awaitable<CommandOutcome> query_list(Client client, CallInfo, std::string cid) {
  auto list = co_await client_store::list_queries(client, std::move(cid));
  if (!list) co_return store_failure(list.error());
  // Builds the array by hand, with a comma before every item but the first: no rows give `[]`, and
  // two give `[a,b]` with a single comma.
  std::string out = "[";
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (i) out += ',';
    client_store::write_query_item(out, (*list)[i]);
  }
  co_return ipc::reply_json(out + "]");
}

// Answers with the new query's id as a JSON string, which the page needs for later calls such as
// update_query or rename_query.
awaitable<CommandOutcome> create_query(Client client, CallInfo, std::string cid, std::string name, std::string content) {
  auto qid = co_await client_store::insert_query(client, std::move(cid), std::move(name), std::move(content));
  if (!qid) co_return store_failure(qid.error());
  co_return json_string(*qid);
}

// Uses the same store call as export_query, but sends the SQL to the page as a JSON string, where
// the export writes the raw text.
awaitable<CommandOutcome> query_content(Client client, CallInfo, std::string qid) {
  auto text = co_await client_store::select_query_content(client, std::move(qid));
  if (!text) co_return store_failure(text.error());
  co_return json_string(*text);
}

awaitable<CommandOutcome> update_query(Client client, CallInfo, std::string qid, std::string content) {
  co_return null_or_failure(co_await client_store::update_query_content(client, std::move(qid), std::move(content)));
}

awaitable<CommandOutcome> rename_query(Client client, CallInfo, std::string qid, std::string name) {
  co_return null_or_failure(co_await client_store::rename_saved_query(client, std::move(qid), std::move(name)));
}

// null_or_failure drops any value the store returns, so the page gets null and has to call
// query_list to see the copy.
awaitable<CommandOutcome> duplicate_query(Client client, CallInfo, std::string qid) {
  co_return null_or_failure(co_await client_store::duplicate_saved_query(client, std::move(qid)));
}

awaitable<CommandOutcome> delete_query(Client client, CallInfo, std::string qid) {
  co_return null_or_failure(co_await client_store::delete_saved_query(client, std::move(qid)));
}

// ---- History.

awaitable<CommandOutcome> create_query_history(Client client, CallInfo, std::string cid, std::string qid,
                                               std::string content, std::optional<std::string> error_content) {
  // `error_content` stays an optional all the way to the store, so a run without an error can be
  // told apart from one whose error text is empty.
  co_return null_or_failure(co_await client_store::insert_query_history(client, std::move(cid), std::move(qid),
                                                                       std::move(content), std::move(error_content)));
}

// The store picks the rows for `page` and `limit`; this function only joins what comes back, in
// the order it was given, the same way query_list does.
awaitable<CommandOutcome> query_history_list(Client client, CallInfo, std::string qid, std::int32_t page,
                                             std::int32_t limit) {
  auto list = co_await client_store::list_query_history(client, std::move(qid), page, limit);
  if (!list) co_return store_failure(list.error());
  std::string out = "[";
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (i) out += ',';
    client_store::write_history_item(out, (*list)[i]);
  }
  co_return ipc::reply_json(out + "]");
}

awaitable<CommandOutcome> clear_query_history(Client client, CallInfo, std::string qid) {
  co_return null_or_failure(co_await client_store::delete_query_history(client, std::move(qid)));
}

// ---- Storage.

awaitable<CommandOutcome> get_storage(Client client, CallInfo, std::string cid, std::string key) {
  auto value = co_await client_store::get_storage_value(client, std::move(cid), std::move(key));
  if (!value) co_return store_failure(value.error());
  // A missing key is not an error. The page sees three different answers: a failure text, null for
  // no value, and a JSON string for a value, so a stored empty string arrives as `""` and not as
  // null.
  if (!*value) co_return ipc::reply_null();
  co_return json_string(**value);
}

// Three strings in a row, told apart only by position: the readers must stay in the order cid,
// key, value.
awaitable<CommandOutcome> set_storage(Client client, CallInfo, std::string cid, std::string key, std::string value) {
  co_return null_or_failure(
      co_await client_store::set_storage_value(client, std::move(cid), std::move(key), std::move(value)));
}

awaitable<CommandOutcome> delete_storage(Client client, CallInfo, std::string cid, std::string key) {
  co_return null_or_failure(co_await client_store::delete_storage_value(client, std::move(cid), std::move(key)));
}

// Must name exactly the commands this file pushes itself in add_client_store_commands; the other
// two groups keep their own lists. A name missing here would have no entry at all when there is no
// store.
const char* const kCommandNames[] = {
    "connection_list", "create_connection", "update_connection", "connection_sort", "delete_connection",
    "export_query",    "import_query",      "query_list",        "create_query",    "query_content",
    "update_query",    "rename_query",      "duplicate_query",   "delete_query",    "create_query_history",
    "query_history_list", "clear_query_history", "get_storage",  "set_storage",     "delete_storage",
};

}  // namespace

// Fills the table in one of two ways. With a store, every command is bound to a copy of the
// handle; without one, the same names are registered with a fixed refusal, so a page gets an
// explanation whichever command it calls.
void add_client_store_commands(std::vector<ipc::CommandEntry>& table, app::App& app, std::optional<Client> client) {
  using ipc::async_command;
  using ipc::text;
  if (!client) {
    auto unmanaged = [&](std::span<const char* const> names) {
      for (const char* name : names) {
        // Built once per name, at registration. For `chat_list` the middle of the text reads "on
        // command `chat_list`". The trailing underscore keeps the variable from hiding ipc::text.
        std::string text_ = std::string("state not managed for field `client` on command `") + name +
                            "`. You must call `.manage()` before using this command";
        // The text is captured by value because the loop's string is gone long before the command
        // is called.
        table.push_back(ipc::sync_command(name, [text_](const CallInfo&) { return ipc::fail_text(text_); }));
      }
    };
    unmanaged(kCommandNames);
    unmanaged(kAssistantCommandNames);
    unmanaged(kDashboardCommandNames);
    // Leaving here is what makes `*client` below valid, and it keeps each name from being
    // registered twice.
    return;
  }
  const Client c = *client;
  // A pointer, because bind_front copies its arguments. It is bound only into commands that need
  // the windows or the blocking pool, and must stay valid as long as the table is used.
  app::App* a = &app;
  // One reader serves both create_connection and update_connection, so the two accept the same
  // form of "config".
  auto config = ipc::record("config", &connection_config::connection_config_from_value);

  table.push_back(async_command("connection_list", std::bind_front(&connection_list, c)));
  table.push_back(async_command("create_connection", std::bind_front(&create_connection, c), text("name"), config));
  table.push_back(
      async_command("update_connection", std::bind_front(&update_connection, c), text("cid"), text("name"), config));
  table.push_back(async_command("connection_sort", std::bind_front(&connection_sort, c), ipc::texts("cids")));
  table.push_back(async_command("delete_connection", std::bind_front(&delete_connection, c, a), text("cid")));

  table.push_back(async_command("export_query", std::bind_front(&export_query, c, a), text("qid"), text("path")));
  table.push_back(async_command("import_query", std::bind_front(&import_query, c, a), text("cid"), text("path")));

  table.push_back(async_command("query_list", std::bind_front(&query_list, c), text("cid")));
  table.push_back(
      async_command("create_query", std::bind_front(&create_query, c), text("cid"), text("name"), text("content")));
  table.push_back(async_command("query_content", std::bind_front(&query_content, c), text("qid")));
  table.push_back(async_command("update_query", std::bind_front(&update_query, c), text("qid"), text("content")));
  table.push_back(async_command("rename_query", std::bind_front(&rename_query, c), text("qid"), text("name")));
  table.push_back(async_command("duplicate_query", std::bind_front(&duplicate_query, c), text("qid")));
  table.push_back(async_command("delete_query", std::bind_front(&delete_query, c), text("qid")));

  // The argument's key is "errorContent" in camel case while the parameter is error_content; the
  // two are linked by position alone, and the key is what the page must send.
  table.push_back(async_command("create_query_history", std::bind_front(&create_query_history, c), text("cid"),
                                text("qid"), text("content"), ipc::optional_text("errorContent")));
  table.push_back(async_command("query_history_list", std::bind_front(&query_history_list, c), text("qid"),
                                ipc::i32("page"), ipc::i32("limit")));
  table.push_back(async_command("clear_query_history", std::bind_front(&clear_query_history, c), text("qid")));

  table.push_back(async_command("get_storage", std::bind_front(&get_storage, c), text("cid"), text("key")));
  table.push_back(
      async_command("set_storage", std::bind_front(&set_storage, c), text("cid"), text("key"), text("value")));
  table.push_back(async_command("delete_storage", std::bind_front(&delete_storage, c), text("cid"), text("key")));

  // The other groups receive the same handle, so all commands work on one store. The dashboard
  // group gets no App, as its commands use the store alone.
  add_assistant_commands(table, app, c);
  add_dashboard_commands(table, c);
}

}  // namespace velmorine::app_client
