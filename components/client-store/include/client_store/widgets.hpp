// Dashboard widgets: the `dashboard` table, one row per widget of a
// connection's dashboard, its configuration in the one written form of
// widget_config.hpp.
#pragma once

#include <client_store/client.hpp>
#include <client_store/rows.hpp>
#include <client_store/widget_config.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace velmorine::client_store {

// Answers the new widget's id.
awaitable<StoreResult<std::string>> create_widget(Client client, std::string cid, std::uint32_t width,
                                                  std::uint32_t height, std::uint32_t x, std::uint32_t y,
                                                  WidgetConfig config);
// Nearest to the canvas origin first (x * x + y * y).
awaitable<StoreResult<std::vector<WidgetItem>>> list_widgets(Client client, std::string cid);
awaitable<StoreResult<void>> update_widget_config(Client client, std::string wid, WidgetConfig config);
awaitable<StoreResult<void>> update_widget_size(Client client, std::string wid, std::uint32_t width,
                                                std::uint32_t height);
awaitable<StoreResult<void>> update_widget_position(Client client, std::string wid, std::uint32_t x, std::uint32_t y);
awaitable<StoreResult<void>> delete_widget(Client client, std::string wid);

}  // namespace velmorine::client_store
