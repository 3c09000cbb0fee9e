// Every "shell:" operation a page may call, one name a line. The desktop
// shell answers each of them; the stub shells of the browser tests read this
// list (tests/desktop/page_operations.test.mjs and web/e2e/support) and answer
// nothing outside it. Each names the operation of the pages' grant it performs
// (page_grant.cpp); a name the grant does not hold is refused before it runs.
#pragma once

#include <string_view>

namespace velmorine::platform {

// Answered alike by every shell (PageOperations itself).
inline constexpr std::string_view kCommonPageOperations[] = {
    "emit",
    "fs_read_text_file",
    "fs_read_file",
    "fs_write_text_file",
    "fs_append_text_file",
    "fs_write_file",
    "fs_exists",
    "app_version",
    "path_home_dir",
};

// Answered by the shell's PageHost: they need the window system.
inline constexpr std::string_view kWindowSystemPageOperations[] = {
    "window_show",
    "window_close",
    "window_minimize",
    "window_toggle_maximize",
    "window_is_maximized",
    "window_set_title",
    "window_start_dragging",
    "set_zoom",
    "clipboard_write_text",
    "clipboard_read_text",
    "open_url",
    "reveal_item_in_dir",
    "dialog_open",
    "dialog_save",
    "dialog_message",
    "dialog_confirm",
    "menu_popup",
    "restart",
    "exit",
};

// Added by the application at start-up, whatever the shell (the updater's
// and the pages' HTTP client).
inline constexpr std::string_view kApplicationPageOperations[] = {
    "updater_check",
    "updater_download_and_install",
    "http_fetch",
    "http_fetch_send",
    "http_fetch_read_body",
    "http_fetch_cancel",
    "http_fetch_cancel_body",
};

}  // namespace velmorine::platform
