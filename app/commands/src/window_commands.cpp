#include "window_commands.hpp"

#include <app/windows.hpp>

namespace velmorine::app_commands {

namespace {
ipc::CommandOutcome from_open(const app::OpenResult& r) {
  if (!r) return ipc::fail_text(r.error());
  return ipc::reply_null();
}
}  // namespace

awaitable<ipc::CommandOutcome> show_connections_window(app::App* app, ipc::CallInfo) {
  co_return from_open(app::open_connections_window(*app));
}

awaitable<ipc::CommandOutcome> show_settings_window(app::App* app, ipc::CallInfo, std::optional<std::string> tab) {
  co_return from_open(app::open_settings_window(*app, std::move(tab)));
}

}  // namespace velmorine::app_commands
