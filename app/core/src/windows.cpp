/*
 * Opens the connections, database, settings and backup windows, or brings forward one that already
 * exists under the same label. Each open function settles a label, asks the shell about it and, if
 * needed, hands a Kind and an optional start-up script to build_window, which lays saved geometry
 * over the defaults. Connection data reaches a page as JSON inside a single-quoted script string.
 * The window state manager must be set on App before anything is built. Only the database window
 * is opened by a coroutine, since it may have to wait for its predecessor to go.
 */
#include <app/windows.hpp>

#include <app/data_dir.hpp>
#include <platform/bridge_script.hpp>

#include <runtime/channel.hpp>

#include <json/text_reader.hpp>
#include <json/write.hpp>
#include <runtime/ids.hpp>

namespace velmorine::app {
namespace {

// Width and height are only defaults that saved geometry replaces; the minimum sizes apply either
// way.
struct Kind {
  std::string_view page;
  double width, height, min_width, min_height;
  bool minimizable_and_maximizable;
};

constexpr Kind kConnections{"connections.html", 660, 440, 660, 440, true};
constexpr Kind kDatabase{"database.html", 900, 600, 780, 420, true};
constexpr Kind kSettings{"settings.html", 720, 460, 720, 460, false};
constexpr Kind kBackup{"backup.html", 560, 640, 520, 420, true};

OpenResult build_window(App& app, const Kind& kind, const std::string& label, std::optional<std::string> script) {
  platform::WindowSettings s;
  s.label = label;
  s.page = std::string(kind.page);
  with_product_title(s);
  s.width = kind.width;
  s.height = kind.height;
  s.min_width = kind.min_width;
  s.min_height = kind.min_height;
  s.visible = false;  // the page shows its window once it has rendered
  s.decorations = false;
  s.resizable = true;
  s.minimizable = s.maximizable = kind.minimizable_and_maximizable;
  s.native_drag_drop = false;
  s.clipboard_access = true;
  s.init_script = std::move(script);
  s.web_data_dir = app.data_dir.webview_dir();
  // Size and position are replaced together. Without a saved entry, x and y keep whatever
  // WindowSettings starts with, and a settings window, for example, opens at 720 by 460.
  if (auto saved = app.window_state_manager().get_window_state(label)) {
    s.width = saved->width;
    s.height = saved->height;
    s.x = saved->x;
    s.y = saved->y;
  }
  auto r = app.shell.create_window(s);
  if (!r) return fail(r.error().text);
  return {};
}

// Results are dropped, so a failing step neither stops the later ones nor reaches the caller. A
// command-line test compares the exact order unminimize, show, focus.
void bring_forward(App& app, const std::string& label) {
  (void)app.shell.unminimize(label);
  (void)app.shell.show(label);
  (void)app.shell.focus(label);
}

// The argument must already be escaped for single quotes; a raw quote in a connection name would
// end the literal early.
std::string connection_script(const std::string& escaped) { return "window.__CONNECTION = '" + escaped + "';"; }

std::string escape_for_single_quotes(std::string text) { return platform::js_single_quoted_body(text); }

}  // namespace

WindowStateManager& App::window_state_manager() const {
  // Its absence is a programming error: the setup step registers it before
  // any window can be opened.
  if (!window_states) std::abort();
  return *window_states;
}

// Returns the escaped body without surrounding quotes, ready for connection_script. For cid c1 and
// name n the text before escaping is {"cid":"c1","name":"n","config":...}. Parsing the stored
// configuration and writing it again rejects invalid JSON here instead of in the page, and drops
// its spacing.
Result<std::string, std::string> connection_init_script(const ConnectionItem& connection) {
  auto config = json::parse(connection.config_json, json::ObjectOrder::Text);
  if (!config) return fail(std::string("Failed to serialize connection: invalid configuration JSON"));
  if (!runtime::valid_utf8(connection.cid) || !runtime::valid_utf8(connection.name))
    return fail(std::string("Failed to serialize connection: invalid UTF-8"));
  // Written by hand to keep the key order cid, name, config, and the
  // configuration's members in their stored order.
  std::string out = "{\"cid\":";
  json::append_string(out, connection.cid);
  out += ",\"name\":";
  json::append_string(out, connection.name);
  out += ",\"config\":";
  json::write_compact(out, *config);
  out += "}";
  return escape_for_single_quotes(std::move(out));
}

// False means there was no such window and nothing was done, so the caller should build one.
bool reveal_window(App& app, const std::string& label) {
  if (!app.shell.has_window(label)) return false;
  bring_forward(app, label);
  return true;
}

OpenResult open_connections_window(App& app) {
  const std::string label(kConnectionsLabel);
  if (reveal_window(app, label)) return {};
  return build_window(app, kConnections, label, std::nullopt);
}

// The connection is taken by value because the coroutine can suspend; app is a bare pointer and
// must outlive it. The script is built first, so a bad configuration returns an error before an
// open window is touched.
awaitable<OpenResult> open_database_window(App* app, ConnectionItem connection, bool close_connections_window,
                                           bool reopen_if_exists) {
  auto script = connection_init_script(connection);
  if (!script) co_return fail(script.error());
  const std::string label = connection.cid;
  if (app->shell.has_window(label)) {
    if (!reopen_if_exists) {
      bring_forward(*app, label);
      co_return OpenResult{};
    }
    // Close the old window and wait until it is gone; the close handling
    // saves its geometry and drops its connection first.
    auto gone = std::make_shared<runtime::Channel<bool>>();
    // The destroy callback owns this object. If the shell discards the callback without calling
    // it, the destructor closes the channel and the wait below still ends.
    struct Signal {
      std::shared_ptr<runtime::Channel<bool>> channel;
      ~Signal() { channel->close(); }  // dropped without firing: stop waiting too
    };
    auto signal = std::make_shared<Signal>(Signal{gone});
    bool listening = app->shell.on_destroyed(label, [signal] { signal->channel->send(true); });
    // Leaves the callback as sole owner. Were this reference kept, the coroutine would hold Signal
    // alive during its own wait, and a discarded callback would never close the channel.
    signal.reset();
    // With no listener registered nothing would end the wait, so both the close and the wait are
    // skipped.
    if (listening) {
      (void)app->shell.close(label);
      co_await gone->receive();
    }
  }
  auto built = build_window(*app, kDatabase, label, connection_script(*script));
  if (!built) co_return built;
  // Reached only once the database window has been created, so a failed build leaves the
  // connections window open for the user.
  if (close_connections_window && app->shell.has_window(std::string(kConnectionsLabel)))
    (void)app->shell.close(std::string(kConnectionsLabel));
  co_return OpenResult{};
}

// The tab travels by one of two routes: an open window gets an event with the name as a JSON
// string, while a new one finds it in a global set by its start-up script.
OpenResult open_settings_window(App& app, std::optional<std::string> tab) {
  const std::string label(kSettingsLabel);
  if (app.shell.has_window(label)) {
    bring_forward(app, label);
    if (tab) {
      std::string payload;
      json::append_string(payload, runtime::utf8_lossy(*tab));
      (void)app.shell.emit("switch-settings-tab", payload);
    }
    return {};
  }
  std::optional<std::string> script;
  if (tab) script = "window.__DEFAULT_TAB = '" + escape_for_single_quotes(*tab) + "'";
  return build_window(app, kSettings, label, std::move(script));
}

// The prefix keeps this label apart from the database window's, which is the bare cid, so both can
// be open for one connection. A window that is already open keeps the script it was created with.
OpenResult open_backup_window(App& app, const ConnectionItem& connection) {
  auto script = connection_init_script(connection);
  if (!script) return fail(script.error());
  const std::string label = std::string(kBackupLabelPrefix) + connection.cid;
  if (reveal_window(app, label)) return {};
  return build_window(app, kBackup, label, connection_script(*script));
}

}  // namespace velmorine::app
