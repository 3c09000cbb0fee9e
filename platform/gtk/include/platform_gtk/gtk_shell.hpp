// The desktop shell on GTK 3 and WebKitGTK 4.1. One web context is shared by
// every window (its data under the windows' web_data_dir); pages and IPC are
// served over app://localhost/, registered as a secure scheme. A page's
// fetch POST to app://localhost/__ipc/<command> must carry the invoke key;
// the calling window is the web view the request came from. A development
// build may load the pages from the front end's development server instead
// (page_source.hpp); they call the same scheme from there.
#pragma once

#include <platform/assets.hpp>
#include <platform/shell.hpp>
#include <platform_gtk/page_source.hpp>

#include <memory>
#include <optional>
#include <string>

namespace velmorine::platform_gtk {

struct GtkShellOptions {
  // WebKit's WebDriver may drive the pages (the web context allows automation
  // and every web view is marked as controlled by it); off unless the
  // start-up option --automation asks for it.
  bool automation = false;
  // Where the pages come from; the development server only when a
  // development build was started with --dev-server.
  PageSource pages = PageSource::Embedded;
};

// Why a start with --automation must not go on (none when it may): checked
// first of all, before the data folder is read or another instance is looked
// for. The token file named by VELMORINE_AUTOMATION_TOKEN must be this
// user's alone, and the WebDriver that started the application (its parent)
// must serve no other user: a session request from another user's socket is
// refused. See automation_guard.cpp.
std::optional<std::string> automation_refusal();

// Initialises GTK and builds the shell; none when there is no display, or
// when the pages should come from a development server that is not this
// user's (the error says which).
std::unique_ptr<platform::Shell> make_gtk_shell(std::string invoke_key, const platform::AssetSource& assets,
                                                std::string& error, GtkShellOptions options = {});

// For the desktop smoke test: runs an async JavaScript function body in the
// window's page (await allowed) and hands its JSON result, or the error text
// prefixed with "error: ", to `done` on the main thread.
void call_page_function(platform::Shell& shell, const std::string& label, const std::string& body,
                        std::function<void(std::string)> done);
// Saves a PNG of the whole screen; false when that is impossible.
bool save_screenshot(platform::Shell& shell, const std::string& png_path);

}  // namespace velmorine::platform_gtk
