// Where the windows' pages come from, and which origin is therefore the
// application's own. The executable serves its embedded pages under
// app://localhost/. A development build started with --dev-server loads them
// from the front end's development server on loopback instead (`npm run dev`
// in web/), so an edited page shows without rebuilding the executable; those
// pages still reach the back end through the app scheme, across origins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmorine::platform_gtk {

enum class PageSource {
  Embedded,   // app://localhost/<page>
  DevServer,  // http://127.0.0.1:5173/<page>, development builds only
};

inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr unsigned short kDevServerPort = 5173;
inline constexpr std::string_view kDevServerOrigin = "http://127.0.0.1:5173";
// The start-up option that asks for the development server; a build without
// the CMake option VELMORINE_DEV_SERVER does not know it.
inline constexpr std::string_view kDevServerOption = "--dev-server";

// The origin the pages live on.
std::string_view page_origin(PageSource source);

// The address a window loads for its page ("connections.html").
std::string page_uri(PageSource source, std::string_view page);

// Whether a navigation to `uri` stays on the pages' origin.
bool is_page_uri(PageSource source, std::string_view uri);

// Whether a command request with this Origin header comes from the pages. A
// page's request to its own scheme names none (or the app origin); the
// development server's pages name theirs, which counts only while the pages
// come from there.
bool is_page_request_origin(PageSource source, std::optional<std::string_view> origin);

// Nothing when the server listening on 127.0.0.1:`port` belongs to this
// process's user; otherwise why its pages must not be loaded. A loopback
// port can be opened by any user of the machine, and a page loaded from it
// gets the invoke key and every command.
std::optional<std::string> dev_server_refusal(unsigned short port = kDevServerPort);

// Takes `flag` off the arguments (argv stays null-terminated); true when it
// was there. The other arguments keep their order: they name files to open.
bool take_flag(int& argc, char** argv, std::string_view flag);

}  // namespace velmorine::platform_gtk
