// The commands that open, test and close a window's database connection.
//
//   connect {config}  -> null; the window's connection is registered under its label
//   test    {config}  -> the engine's version text, or null
//   close   {}        -> null; the window's connection is released
//   sql_select      {sql}  -> PackedValue bytes: the rows
//   sql_query       {sql}  -> PackedValue bytes: columns, rows, rows_affected, duration
//   sql_execute     {sql}  -> null
//   sql_transaction {sqls} -> null
//   kv_namespaces {}                        -> [{"id","title"}, ...]
//   kv_keys {namespace, cursor?, search?}   -> {"keys":[Key...],"cursor":Cursor|null}
//   kv_get / kv_get_content {namespace, key} -> the KvInput / the GenericValue
//   kv_download_content {namespace, key, path}, kv_set {namespace, key, value},
//   kv_delete {namespace, key}              -> null
//   kv_run_command {namespace, command, readonly} -> the console's CommandOutput
//
// Every failure is the error's display text as a JSON string.
#pragma once

#include <connection_config/connection_config.hpp>
#include <database/engine_registry.hpp>
#include <database/errors.hpp>
#include <database/registry.hpp>
#include <engines/engines.hpp>
#include <ipc/command_table.hpp>
#include <ipc/outcome.hpp>
#include <secret_resolve/connection_resolve.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmorine::app_database {

// The configuration with its secret references replaced by their values,
// before connect and test; fails with the resolution error's text.
using ConfigResolver = std::function<awaitable<Result<connection_config::ConnectionConfig, std::string>>(
    connection_config::ConnectionConfig)>;

// Resolution through the secret references' own rules, file reads and
// commands on `context`'s pool.
ConfigResolver secret_resolver(secret_resolve::ResolveContext context);

// How long a `test` may take before it answers that it did not finish, and
// the throw-away connection is ended: a test has no window whose close
// could end it, and a server that goes silent in the middle of an answer
// would hold it as long as the socket lives. Longer than the slowest
// engine's own wait (a Databricks warehouse that is starting: five minutes).
inline constexpr std::chrono::milliseconds test_time_limit{std::chrono::minutes(6)};

// The state the database commands share for the application's lifetime.
struct DatabaseState {
  database::ConnectionStore store;
  // Without a pool of its own: environment references resolve, file and
  // command references fail as the resolver says they do without one.
  ConfigResolver resolve = secret_resolver({});
  // Every engine of the build; what the engines borrow of the runtime.
  const database::EngineRegistry* engines = &engines::registry();
  database::EngineContext context;
  // Tests replace the engines' connect with a fake one.
  database::Connector connect;
  // The bound of a `test` (test_time_limit); tests shorten it.
  std::chrono::milliseconds test_limit = test_time_limit;
};

// A state on the engines of this build; `blocking_pool` (the runtime's) serves
// both the secret references' file reads and commands and the engines.
std::shared_ptr<DatabaseState> make_database_state(asio::thread_pool* blocking_pool);

// The failure reply of every database command: the display text as a JSON string.
ipc::CommandFailure into_invoke_error(database::CommandError error);

// Appends connect, test, close, the SQL and the key-value commands to a command table.
void add_database_commands(std::vector<ipc::CommandEntry>& table, std::shared_ptr<DatabaseState> state);

// Appends the key-value commands alone: kv_namespaces, kv_keys, kv_get,
// kv_get_content, kv_download_content, kv_set, kv_delete, kv_run_command.
void add_kv_commands(std::vector<ipc::CommandEntry>& table, std::shared_ptr<DatabaseState> state);

// Appends sql_select, sql_query, sql_execute and sql_transaction alone.
void add_sql_commands(std::vector<ipc::CommandEntry>& table, std::shared_ptr<DatabaseState> state);

}  // namespace velmorine::app_database
