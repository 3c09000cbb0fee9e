// The desktop shell on GTK 3 and WebKitGTK 4.1. One web context is shared by
// every window (its data under the windows' web_data_dir); pages and IPC are
// served over app://localhost/, registered as a secure scheme. A page's
// fetch POST to app://localhost/__ipc/<command> must carry the invoke key;
// the calling window is the web view the request came from.
#pragma once

#include <platform/assets.hpp>
#include <platform/shell.hpp>

#include <memory>
#include <string>

namespace velmorine::platform_gtk {

// Initialises GTK and builds the shell; none when there is no display.
// `automation` lets WebKit's WebDriver drive the pages (the web context
// allows automation and every web view is marked as controlled by it); it is
// off unless the start-up option --automation asks for it.
std::unique_ptr<platform::Shell> make_gtk_shell(std::string invoke_key, const platform::AssetSource& assets,
                                                std::string& error, bool automation = false);

// For the desktop smoke test: runs an async JavaScript function body in the
// window's page (await allowed) and hands its JSON result, or the error text
// prefixed with "error: ", to `done` on the main thread.
void call_page_function(platform::Shell& shell, const std::string& label, const std::string& body,
                        std::function<void(std::string)> done);
// Saves a PNG of the whole screen; false when that is impossible.
bool save_screenshot(platform::Shell& shell, const std::string& png_path);

}  // namespace velmorine::platform_gtk
