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

// The content type of a command's rejection. A rejection is an answer, not a
// failed request: it comes with status 200 (a failed status would make the web
// view log a resource error in the page's console for every rejected call)
// and its body is the error's JSON value, which the page's invoke throws.
// Requests refused by the security checks (key, origin, window) keep their
// failed status: they are not the page's commands.
inline constexpr std::string_view kRejectionContentType = "application/vnd.velmorine.rejection+json";

// The content type of a byte reply handed over outside the request: the body
// is only a token, and the bytes reach the page's bridge in one message to the
// web process (the desktop shell's reply handoff), far faster than a large
// response body. The page's invoke answers the bytes as for any byte reply.
inline constexpr std::string_view kHandoffContentType = "application/vnd.velmorine.handoff";

// True for an http(s), mailto or tel URL: the only ones handed to the system's
// opener (the opener's scope in the pages' grant, page_grant.hpp).
bool is_openable_url(std::string_view url);

}  // namespace velmorine::platform
