// The dashboard's widget commands. A widget's "config" is read as a
// WidgetConfig before anything is stored, so a refused one leaves no row.
#include <client_store/widgets.hpp>

#include <functional>

#include "command_groups.hpp"

namespace velmorine::app_client {

using client_store::Client;
using client_store::WidgetConfig;
using ipc::CallInfo;
using ipc::CommandOutcome;

namespace {

// Four numbers of one type follow the connection id, so the compiler cannot catch a swap: width
// and height come first, then x and y, here and in the registration. The reply is the new widget's
// id as a JSON string.
awaitable<CommandOutcome> create_widget(Client client, CallInfo, std::string cid, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t x, std::uint32_t y, WidgetConfig config) {
  auto wid = co_await client_store::create_widget(client, std::move(cid), width, height, x, y, std::move(config));
  if (!wid) co_return store_failure(wid.error());
  co_return json_string(*wid);
}

awaitable<CommandOutcome> widget_list(Client client, CallInfo, std::string cid) {
  auto list = co_await client_store::list_widgets(client, std::move(cid));
  if (!list) co_return store_failure(list.error());
  co_return ipc::reply_json(client_store::json_list(*list, client_store::write_widget_item));
}

// Replaces the configuration by widget id and leaves size and position to their own commands, so a
// page that resizes or moves a widget need not send its configuration again.
awaitable<CommandOutcome> update_widget_config(Client client, CallInfo, std::string wid, WidgetConfig config) {
  co_return null_or_failure(co_await client_store::update_widget_config(client, std::move(wid), std::move(config)));
}

awaitable<CommandOutcome> update_widget_size(Client client, CallInfo, std::string wid, std::uint32_t width,
                                             std::uint32_t height) {
  co_return null_or_failure(co_await client_store::update_widget_size(client, std::move(wid), width, height));
}

// Same shape as update_widget_size, with two unsigned numbers after the id; only the command name
// and the argument keys tell them apart for the page.
awaitable<CommandOutcome> update_widget_position(Client client, CallInfo, std::string wid, std::uint32_t x,
                                                 std::uint32_t y) {
  co_return null_or_failure(co_await client_store::update_widget_position(client, std::move(wid), x, y));
}

awaitable<CommandOutcome> delete_widget(Client client, CallInfo, std::string wid) {
  co_return null_or_failure(co_await client_store::delete_widget(client, std::move(wid)));
}

// Keep in step with add_dashboard_commands: commands.cpp registers refusals from this list when no
// store exists, and a name left out would get none.
const char* const kDashboardNames[] = {
    "create_widget", "widget_list", "update_widget_config", "update_widget_size", "update_widget_position",
    "delete_widget",
};

}  // namespace

// Points at the static array instead of copying it; the `extern` in command_groups.hpp makes it
// visible to commands.cpp.
const std::span<const char* const> kDashboardCommandNames(kDashboardNames);

void add_dashboard_commands(std::vector<ipc::CommandEntry>& table, Client c) {
  using ipc::async_command;
  using ipc::text;
  using ipc::u32;
  // Shared by create_widget and update_widget_config, so both commands refuse the same
  // configurations.
  auto config = ipc::record("config", &client_store::widget_config_from_value);

  // Arguments are found by key but passed by position: width 4, height 2, x 0 and y 6 reach
  // create_widget as `4, 2, 0, 6`.
  table.push_back(async_command("create_widget", std::bind_front(&create_widget, c), text("cid"), u32("width"),
                                u32("height"), u32("x"), u32("y"), config));
  table.push_back(async_command("widget_list", std::bind_front(&widget_list, c), text("cid")));
  table.push_back(
      async_command("update_widget_config", std::bind_front(&update_widget_config, c), text("wid"), config));
  table.push_back(async_command("update_widget_size", std::bind_front(&update_widget_size, c), text("wid"),
                                u32("width"), u32("height")));
  table.push_back(async_command("update_widget_position", std::bind_front(&update_widget_position, c), text("wid"),
                                u32("x"), u32("y")));
  table.push_back(async_command("delete_widget", std::bind_front(&delete_widget, c), text("wid")));
}

}  // namespace velmorine::app_client
