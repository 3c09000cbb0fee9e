/*
 * Converts WidgetConfig to and from JSON; parse failures come back as json::Result, and the row
 * mapper decides what they mean.
 */
#include <client_store/widget_config.hpp>

namespace velmorine::client_store {

json::Result<WidgetConfig> widget_config_from_value(const json::Value& value) {
  return json::from_value<WidgetConfig>(value);
}

json::Result<WidgetConfig> widget_config_from_text(std::string_view text) { return json::from_json<WidgetConfig>(text); }

std::string write_widget_config(const WidgetConfig& config) { return json::to_json(config); }

}  // namespace velmorine::client_store
