// Every "shell:" operation a page may call is one row: its name, the
// operation of the pages' grant it performs (page_grant.hpp) with the scope
// that narrows its argument, and its handler. Rows come in three tables, one
// for each part of the shell that answers them:
//   common         answered alike by every shell (PageOperations;
//                  page_operations.cpp holds the rows beside their handlers)
//   window system  answered by the shell's PageHost (below)
//   application    answered by what the application adds at start-up, the
//                  updater and the pages' HTTP client (below)
// A name is written in one row only, and a row cannot go without its grant or
// its handler; a name no row holds is refused before anything runs. The stub
// shells of the browser tests read the names from these rows
// (web/e2e/support/native-shell.mjs) and answer nothing outside them.
#pragma once

#include <platform/invoke.hpp>
#include <platform/page_grant.hpp>

#include <json/value.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmorine::platform {

template <class Handler>
struct PageOperationRow {
  std::string_view name;  // "window_show", called as "shell:window_show"
  PageOperationGrant grant;
  Handler handler;
};

// One call of a page operation, as its handler receives it.
struct PageCall {
  std::string_view operation;
  const std::string& label;      // the calling page's window
  const json::Value& args;       // the argument object
  std::unique_ptr<Reply> reply;  // answered exactly once, now or later
};

// The operations that need the window system. Every shell has one host that
// answers each of them (the desktop window, or the browser tests' stand-in).
class PageHost {
 public:
  virtual ~PageHost() = default;
  virtual void window_show(PageCall& call) = 0;
  virtual void window_close(PageCall& call) = 0;
  virtual void window_minimize(PageCall& call) = 0;
  virtual void window_toggle_maximize(PageCall& call) = 0;
  virtual void window_is_maximized(PageCall& call) = 0;
  virtual void window_set_title(PageCall& call) = 0;
  virtual void window_start_dragging(PageCall& call) = 0;
  virtual void set_zoom(PageCall& call) = 0;
  virtual void clipboard_write_text(PageCall& call) = 0;
  virtual void clipboard_read_text(PageCall& call) = 0;
  virtual void open_url(PageCall& call) = 0;
  virtual void reveal_item_in_dir(PageCall& call) = 0;
  virtual void dialog_open(PageCall& call) = 0;
  virtual void dialog_save(PageCall& call) = 0;
  virtual void dialog_message(PageCall& call) = 0;
  virtual void dialog_confirm(PageCall& call) = 0;
  virtual void menu_popup(PageCall& call) = 0;
  virtual void restart(PageCall& call) = 0;
  virtual void exit(PageCall& call) = 0;
};

// Several of ours may perform one granted operation: a confirmation is a
// message dialog with two buttons, the native menu is built and shown in one
// call.
inline constexpr PageOperationRow<void (PageHost::*)(PageCall&)> kWindowSystemPageOperations[] = {
    {"window_show", {"plugin:window|show"}, &PageHost::window_show},
    {"window_close", {"plugin:window|close"}, &PageHost::window_close},
    {"window_minimize", {"plugin:window|minimize"}, &PageHost::window_minimize},
    {"window_toggle_maximize", {"plugin:window|toggle_maximize"}, &PageHost::window_toggle_maximize},
    {"window_is_maximized", {"plugin:window|is_maximized"}, &PageHost::window_is_maximized},
    {"window_set_title", {"plugin:window|set_title"}, &PageHost::window_set_title},
    {"window_start_dragging", {"plugin:window|start_dragging"}, &PageHost::window_start_dragging},
    {"set_zoom", {"plugin:webview|set_webview_zoom"}, &PageHost::set_zoom},
    {"clipboard_write_text", {"plugin:clipboard-manager|write_text"}, &PageHost::clipboard_write_text},
    {"clipboard_read_text", {"plugin:clipboard-manager|read_text"}, &PageHost::clipboard_read_text},
    {"open_url", {"plugin:opener|open_url", GrantScope::OpenerUrl}, &PageHost::open_url},
    {"reveal_item_in_dir", {"plugin:opener|reveal_item_in_dir", GrantScope::Path}, &PageHost::reveal_item_in_dir},
    {"dialog_open", {"plugin:dialog|open"}, &PageHost::dialog_open},
    {"dialog_save", {"plugin:dialog|save"}, &PageHost::dialog_save},
    {"dialog_message", {"plugin:dialog|message"}, &PageHost::dialog_message},
    {"dialog_confirm", {"plugin:dialog|message"}, &PageHost::dialog_confirm},
    {"menu_popup", {"plugin:menu|popup"}, &PageHost::menu_popup},
    {"restart", {"plugin:process|restart"}, &PageHost::restart},
    {"exit", {"plugin:process|exit"}, &PageHost::exit},
};

// An operation the application adds at start-up. `args_json` is the argument
// object as text.
using PageOperation = std::function<void(std::string_view operation, const std::string& label,
                                         const std::string& args_json, std::unique_ptr<Reply> reply)>;

// The handlers the application adds (PageOperations::add); one not added is
// answered "Command shell:<name> not found".
struct ApplicationPageHandlers {
  PageOperation updater_check;
  PageOperation updater_download_and_install;
  PageOperation http_fetch;
  PageOperation http_fetch_send;
  PageOperation http_fetch_read_body;
  PageOperation http_fetch_cancel;
  PageOperation http_fetch_cancel_body;
};
using ApplicationPageHandler = PageOperation ApplicationPageHandlers::*;

inline constexpr PageOperationRow<ApplicationPageHandler> kApplicationPageOperations[] = {
    {"updater_check", {"plugin:updater|check"}, &ApplicationPageHandlers::updater_check},
    {"updater_download_and_install", {"plugin:updater|download_and_install"},
     &ApplicationPageHandlers::updater_download_and_install},
    {"http_fetch", {"plugin:http|fetch", GrantScope::HttpUrl}, &ApplicationPageHandlers::http_fetch},
    {"http_fetch_send", {"plugin:http|fetch_send"}, &ApplicationPageHandlers::http_fetch_send},
    {"http_fetch_read_body", {"plugin:http|fetch_read_body"}, &ApplicationPageHandlers::http_fetch_read_body},
    {"http_fetch_cancel", {"plugin:http|fetch_cancel"}, &ApplicationPageHandlers::http_fetch_cancel},
    {"http_fetch_cancel_body", {"plugin:http|fetch_cancel_body"}, &ApplicationPageHandlers::http_fetch_cancel_body},
};

// The grant of the operation named `operation`, whichever table holds it;
// nothing for a name no row holds.
const PageOperationGrant* page_operation_grant(std::string_view operation);

// Every operation's name, in the tables' order: common, window system,
// application.
std::vector<std::string_view> page_operation_names();

}  // namespace velmorine::platform
