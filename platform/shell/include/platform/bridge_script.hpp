// The script injected into every page before the page's own scripts. It
// defines the page-side contract:
//
//   window.__VELMORINE_IPC__ = {
//     invoke(cmd, args): Promise<unknown | ArrayBuffer>,
//         // POST to <base>/__ipc/<cmd>; JSON replies resolve to their value,
//         // byte replies to an ArrayBuffer; a failure rejects with the
//         // error's JSON value (normally the display text as a string),
//         // which a rejected command sends with status 200 and the
//         // rejection content type (page_security.hpp).
//         // Names starting with "shell:" are the shell's own operations.
//         // A large byte reply may come apart from its answer (desktop
//         // shell): the answer's body is then a token, and the shell's
//         // module in the web process calls __handoff with the token and the
//         // ArrayBuffer (or null and a failure text), in either order.
//     listen(event, cb): () => void,   // cb(payload); returns unlisten
//     emit(event, payload): void,      // to every window, this one included
//   }
//
// followed by the window's own start-up script, if any.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmorine::platform {

struct BridgeScriptOptions {
  std::string invoke_key;
  std::string base_url;                  // "app://localhost" or "" (same origin)
  std::optional<std::string> window_id;  // loopback bridge only
  bool poll_events = false;              // loopback bridge: long-poll <base>/__events
};

std::string bridge_script(const BridgeScriptOptions& options);

// A JavaScript string literal (double-quoted) holding `text`; safe inside a
// <script> element as well.
std::string js_string_literal(std::string_view text);

// `text` ready to sit between the single quotes of a JavaScript string
// literal: backslashes doubled, then single quotes, line feeds, carriage
// returns and U+2028/U+2029 escaped, so no text can end the literal or the
// line it is on.
std::string js_single_quoted_body(std::string_view text);

// The script the native side evaluates to deliver one event to a page.
std::string event_dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace velmorine::platform
