/*
 * Connects the window commands to the window openers. Each command converts its arguments to what
 * its opener takes, and from_open turns the result into the reply: null on success, the opener's
 * error text on failure.
 */
#include "window_commands.hpp"

#include <app/windows.hpp>
#include <connection_config/write.hpp>

namespace velmorine::app_commands {

namespace {
ipc::CommandOutcome from_open(const app::OpenResult& r) {
  if (!r) return ipc::fail_text(r.error());
  return ipc::reply_null();
}
// The stored connection as the openers take it: the configuration as the
// pages will read it back from the window's start-up script.
app::ConnectionItem to_item(const connection_config::ConnectionItemResult& c) {
  // The configuration travels on as JSON text, written from the parsed record rather than copied
  // from the request, so optional members the page left out can appear as null.
  return app::ConnectionItem{c.cid, c.name, connection_config::serialize_connection_config(c.config)};
}

}  // namespace

// The arguments are taken by value, so the coroutine's frame keeps them alive while it is
// suspended.
awaitable<ipc::CommandOutcome> new_database_window(app::App* app, ipc::CallInfo,
                                                   connection_config::ConnectionItemResult connection,
                                                   bool close_connections_window, bool reopen_if_exists) {
  // The only opener here that is awaited; the reply is formed after it has finished.
  auto opened = co_await app::open_database_window(app, to_item(connection), close_connections_window, reopen_if_exists);
  co_return from_open(opened);
}

awaitable<ipc::CommandOutcome> show_backup_window(app::App* app, ipc::CallInfo,
                                                  connection_config::ConnectionItemResult connection) {
  // Never suspends, but is a coroutine so that it has the same return type as the other commands.
  co_return from_open(app::open_backup_window(*app, to_item(connection)));
}

awaitable<ipc::CommandOutcome> show_connections_window(app::App* app, ipc::CallInfo) {
  co_return from_open(app::open_connections_window(*app));
}

awaitable<ipc::CommandOutcome> show_settings_window(app::App* app, ipc::CallInfo, std::optional<std::string> tab) {
  co_return from_open(app::open_settings_window(*app, std::move(tab)));
}

}  // namespace velmorine::app_commands
