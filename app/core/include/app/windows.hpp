// The four kinds of window and their openers.
#pragma once

#include <app/app.hpp>
#include <app/services.hpp>

#include <optional>
#include <string>

namespace velmorine::app {

inline constexpr std::string_view kConnectionsLabel = "connections";
inline constexpr std::string_view kSettingsLabel = "settings";
inline constexpr std::string_view kBackupLabelPrefix = "backup_";

using OpenResult = Result<void, std::string>;

// The connection as JSON ({"cid","name","config"}), with every backslash
// doubled and then every single quote escaped, ready to sit between the
// single quotes of "window.__CONNECTION = '{}';".
Result<std::string, std::string> connection_init_script(const ConnectionItem& connection);

bool reveal_window(App& app, const std::string& label);

OpenResult open_connections_window(App& app);
awaitable<OpenResult> open_database_window(App* app, ConnectionItem connection, bool close_connections_window,
                                           bool reopen_if_exists);
OpenResult open_settings_window(App& app, std::optional<std::string> tab);
OpenResult open_backup_window(App& app, const ConnectionItem& connection);

}  // namespace velmorine::app
