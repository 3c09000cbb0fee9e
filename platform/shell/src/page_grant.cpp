/*
 * Decides whether a page may run an operation, and with which URL or path. page_grant_refusal is
 * the entry: it looks up the operation's grant, checks the window label and the permission against
 * the one fixed capability, then checks the argument that the grant's scope covers. Labels, URLs
 * and paths all go through the same star matcher, while permissions are compared whole. The tables
 * are constants and the capability is built once, so checks change no shared state. A refusal is
 * returned as a message, and an empty result means the call may go on.
 */
#include <platform/page_grant.hpp>
#include <platform/page_operation_table.hpp>
#include <runtime/ascii_case.hpp>

#include <algorithm>

namespace velmorine::platform {
namespace {

// The capability's operations: the core default set; the window operations
// close, destroy, minimize, set title, show, start dragging and toggle
// maximize; creating a web-view window and setting web-view zoom; reading and
// writing clipboard text; the dialog, HTTP, opener, process and updater
// default sets; every file-system operation.
constexpr std::string_view kPermissions[] = {
    // app
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|supports_multiple_windows", "plugin:app|shell_version",
    "plugin:app|version",
    // clipboard-manager
    "plugin:clipboard-manager|read_text", "plugin:clipboard-manager|write_text",
    // dialog ("message" also serves ask and confirm)
    "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save",
    // event
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    // fs
    "plugin:fs|copy_file", "plugin:fs|create", "plugin:fs|exists", "plugin:fs|fstat", "plugin:fs|ftruncate",
    "plugin:fs|lstat", "plugin:fs|mkdir", "plugin:fs|open", "plugin:fs|read", "plugin:fs|read_dir",
    "plugin:fs|read_file", "plugin:fs|read_text_file", "plugin:fs|read_text_file_lines",
    "plugin:fs|read_text_file_lines_next", "plugin:fs|remove", "plugin:fs|rename", "plugin:fs|seek",
    "plugin:fs|stat", "plugin:fs|truncate", "plugin:fs|unwatch", "plugin:fs|watch", "plugin:fs|write",
    "plugin:fs|write_file", "plugin:fs|write_text_file",
    // http
    "plugin:http|fetch", "plugin:http|fetch_cancel", "plugin:http|fetch_cancel_body", "plugin:http|fetch_read_body",
    "plugin:http|fetch_send",
    // image
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
    // menu
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new", "plugin:menu|popup",
    "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked", "plugin:menu|set_enabled",
    "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    // opener
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
    // path
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    // process
    "plugin:process|exit", "plugin:process|restart",
    // resources
    "plugin:resources|close",
    // tray
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    // updater
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install",
    "plugin:updater|install",
    // webview
    "plugin:webview|create_webview_window", "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools", "plugin:webview|set_webview_zoom", "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    // window
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|close",
    "plugin:window|current_monitor", "plugin:window|cursor_position", "plugin:window|destroy",
    "plugin:window|get_all_windows", "plugin:window|inner_position", "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top", "plugin:window|is_closable",
    "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
    "plugin:window|is_fullscreen", "plugin:window|is_maximizable", "plugin:window|is_maximized",
    "plugin:window|is_minimizable", "plugin:window|is_minimized", "plugin:window|is_resizable",
    "plugin:window|is_visible", "plugin:window|minimize", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|set_title", "plugin:window|show",
    "plugin:window|start_dragging", "plugin:window|theme", "plugin:window|title", "plugin:window|toggle_maximize",
};

// A lone star also matches an empty label, so the window test passes for whatever label is given.
constexpr std::string_view kEveryWindow[] = {"*"};

// The scopes' allowed values. A "*" matches any run of characters; the
// explicit-port forms are part of the grant as written.
constexpr std::string_view kPathScope[] = {"**"};
constexpr std::string_view kHttpScope[] = {"https://*", "https://*:*", "http://*", "http://*:*"};
// Schemes not listed, such as "file:", match no pattern and are refused.
constexpr std::string_view kOpenerScope[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// Matches the whole text, not a part of it, and compares case exactly. Remembering just the latest
// star is enough: once a later star is reached, whatever an earlier one could take up by growing,
// the later one can take up as well. The work is bounded by pattern length times text length, with
// no recursion.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point per star.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // The star test must come before the equality test. Otherwise a '*' in the text would use up
    // the pattern's star as a plain character, and pattern "*" would fail on "*a".
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool any_match(std::span<const std::string_view> patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view p) { return glob_match(p, text); });
}

// A URL's scheme is case-insensitive: compared in lower case, the rest as given.
std::string lower_scheme(std::string_view url) {
  std::string out(url);
  auto colon = out.find(':');
  if (colon == std::string::npos) return out;
  for (std::size_t i = 0; i < colon; ++i) out[i] = runtime::ascii_lower(out[i]);
  return out;
}


}  // namespace

const Capability& page_capability() {
  // A local static is initialised once, even when several threads make the first call together,
  // and it lives until the program ends, so callers may keep the reference.
  static const Capability capability{kEveryWindow, kPermissions};
  return capability;
}

// Path and None are not URL scopes and give false, so asking with the wrong scope refuses instead
// of allowing. With no default label, a compiler can warn when a new scope is added but not
// handled here.
bool url_in_scope(GrantScope scope, std::string_view url) {
  switch (scope) {
    case GrantScope::HttpUrl: return any_match(kHttpScope, lower_scheme(url));
    case GrantScope::OpenerUrl: return any_match(kOpenerScope, lower_scheme(url));
    case GrantScope::Path:
    case GrantScope::None: break;
  }
  return false;
}

// PageOperations::handle calls this before it picks a handler and wraps the returned text as a
// JSON string, so the messages here are plain text.
std::optional<std::string> page_grant_refusal(std::string_view label, std::string_view operation,
                                              const json::Value& args) {
  const Capability& capability = page_capability();
  // The lookup maps a page's operation name to the permission it needs: "fs_append_text_file"
  // needs "plugin:fs|write_text_file", the same as the replacing write. A null result means that
  // no operation table has a row with that name.
  const PageOperationGrant* grant = page_operation_grant(operation);
  // The null test must stay first, as the permission lookup reads through grant. An unknown
  // operation, a window outside the grant and an absent permission all give the same message. A
  // new table row therefore also needs its permission listed in kPermissions, or its calls end
  // here.
  if (grant == nullptr || !any_match(capability.windows, label) ||
      std::find(capability.permissions.begin(), capability.permissions.end(), grant->permission) ==
          capability.permissions.end())
    return "shell:" + std::string(operation) + " not allowed on window `" + std::string(label) + "`";
  // A missing or mistyped argument is the operation's own error to give.
  switch (grant->scope) {
    case GrantScope::HttpUrl:
      // The pointer is null when there is no such string, and the && then skips the check. The
      // message repeats the URL as the page gave it, not the lower-cased copy used for matching.
      if (const std::string* url = args.find_string("url"); url && !url_in_scope(grant->scope, *url))
        return "url not allowed on the configured scope: " + *url;
      break;
    case GrantScope::OpenerUrl:
      if (const std::string* url = args.find_string("url"); url && !url_in_scope(grant->scope, *url))
        return "Not allowed to open url " + *url;
      break;
    // Unlike a URL, the path is matched exactly as given, with no change of case.
    case GrantScope::Path:
      if (const std::string* path = args.find_string("path"); path && !any_match(kPathScope, *path))
        return "path not allowed on the configured scope: " + *path;
      break;
    // Operations without a scope, such as "emit", are settled by the window and permission tests
    // alone.
    case GrantScope::None: break;
  }
  return std::nullopt;
}

}  // namespace velmorine::platform
