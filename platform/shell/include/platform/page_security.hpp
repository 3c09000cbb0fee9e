// What every served page is held to: one content security policy, and the
// single origin the pages may live on.
#pragma once

#include <string_view>

namespace velmorine::platform {

// Scripts, styles, fonts, workers and fetches only from the page's own
// origin; images also from data: and blob: (exported charts, pasted images),
// workers also from blob: (the editor's language workers); no plugins, no
// framing, no form posts, no <base>. Inline styles are allowed because the
// component runtime and the code editor set them; inline scripts are not.
std::string_view content_security_policy();

// The header carrying the invoke key and, on the loopback bridge, the window id.
inline constexpr std::string_view kInvokeKeyHeader = "X-Velmorine-Key";
inline constexpr std::string_view kWindowHeader = "X-Velmorine-Window";
inline constexpr std::string_view kIpcPathPrefix = "/__ipc/";

// True for an http(s), mailto or tel URL: the only ones handed to the system's
// opener.
bool is_openable_url(std::string_view url);

}  // namespace velmorine::platform
