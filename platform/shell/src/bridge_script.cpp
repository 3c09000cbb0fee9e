/*
 * Builds the JavaScript that links a page to the shell. bridge_script writes one self-running
 * function: C++ options become constants at its top, and the fixed script after them uses these to
 * send commands by fetch and to deliver events to listeners. event_dispatch_script makes the short
 * call that pushes one event into an installed bridge, entering the same dispatch function that
 * the script's own polling loop uses. Both rely on js_string_literal to turn text into quoted
 * literals.
 */
#include <platform/bridge_script.hpp>

#include <platform/page_security.hpp>

#include <cstdio>

namespace velmorine::platform {

// Returns the text with its surrounding double quotes, ready to be placed where a JavaScript
// expression is expected. Bytes of 0x80 and above are copied unchanged, so UTF-8 text stays UTF-8.
std::string js_string_literal(std::string_view text) {
  std::string out = "\"";
  // The unsigned type matters: where char is signed, a UTF-8 byte such as 0xE2 would be negative,
  // pass the c < 0x20 test below and be written as a control character.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': out += "\\u003c"; break;  // never closes a <script> element
      case '>': out += "\\u003e"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  // U+2028 and U+2029 end a line in older script parsers.
  for (std::size_t at = 0; (at = out.find("\xE2\x80\xA8", at)) != std::string::npos;) out.replace(at, 3, "\\u2028");
  // These two replacements must follow the loop above, which would otherwise double the backslash
  // they insert. The search may resume at the same position because the inserted text is plain
  // ASCII and can't match again.
  for (std::size_t at = 0; (at = out.find("\xE2\x80\xA9", at)) != std::string::npos;) out.replace(at, 3, "\\u2029");
  out += '"';
  return out;
}

// Escapes text for use between single quotes that the caller supplies: it's becomes it\'s.
// Backslashes are doubled, so a script that already holds escapes comes back unchanged once the
// outer literal is parsed.
std::string js_single_quoted_body(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\'') out += "\\'";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Together with the loop's own ++i this steps over all three bytes of the separator.
      i += 2;
    } else out += c;
  }
  return out;
}

// The payload is inserted as it stands, as a JavaScript expression, so it must already be valid
// JSON; an empty one becomes null. The && guard makes the script do nothing on a page where the
// bridge isn't installed. For event "saved" with no payload the call ends in
// __dispatch("saved",null).
std::string event_dispatch_script(std::string_view event, std::string_view payload_json) {
  std::string s = "window.__VELMORINE_IPC__&&window.__VELMORINE_IPC__.__dispatch(";
  s += js_string_literal(event);
  s += ",";
  s += payload_json.empty() ? std::string_view("null") : payload_json;
  s += ");";
  return s;
}

std::string bridge_script(const BridgeScriptOptions& o) {
  std::string s;
  s += "(function(){\n'use strict';\n";
  s += "const KEY=" + js_string_literal(o.invoke_key) + ";\n";
  s += "const BASE=" + js_string_literal(o.base_url) + ";\n";
  // An absent id must be the bare word null, not a quoted string: headers() compares with null to
  // decide whether to send the window header.
  s += "const WINDOW=" + (o.window_id ? js_string_literal(*o.window_id) : std::string("null")) + ";\n";
  s += "const KEY_HEADER=" + js_string_literal(kInvokeKeyHeader) + ";\n";
  s += "const WINDOW_HEADER=" + js_string_literal(kWindowHeader) + ";\n";
  // With false the script starts no polling loop, and events arrive just through calls to
  // __dispatch from outside.
  s += "const POLL=" + std::string(o.poll_events ? "true" : "false") + ";\n";
  s += "const REJECTION=" + js_string_literal(kRejectionContentType) + ";\n";
  s += "const HANDOFF=" + js_string_literal(kHandoffContentType) + ";\n";
  // The fixed part closes the function opened above. Its property can't be redefined, so a second
  // run in the same page throws there, before reaching poll() and starting a second loop. In
  // handed, a token maps either to an outcome that came early or to the function waiting for it,
  // so the two arrivals may come in either order.
  s += R"JS(
const listeners = new Map();
// Large byte replies come apart from their answer (whose body is then only a
// token): the shell's module in the web process calls handoff with the token
// and the bytes, before or after the answer is read.
const handed = new Map();
function handoff(token, buffer, failure) {
  const outcome = buffer instanceof ArrayBuffer ? {buffer} : {failure: failure || 'The reply could not be read into the page'};
  const waiting = handed.get(token);
  if (typeof waiting === 'function') { handed.delete(token); waiting(outcome); }
  else handed.set(token, outcome);
}
function handedReply(token) {
  return new Promise((resolve, reject) => {
    const settle = (o) => (o.buffer ? resolve(o.buffer) : reject(o.failure));
    const kept = handed.get(token);
    if (kept !== undefined) { handed.delete(token); settle(kept); }
    else handed.set(token, settle);
  });
}
function headers(binary) {
  const h = {'Content-Type': binary ? 'application/octet-stream' : 'application/json'};
  h[KEY_HEADER] = KEY;
  if (WINDOW !== null) h[WINDOW_HEADER] = WINDOW;
  return h;
}
async function invoke(cmd, args) {
  const binary = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
  const body = binary ? args : JSON.stringify(args === undefined ? {} : args);
  const res = await fetch(BASE + '/__ipc/' + encodeURIComponent(cmd),
                          {method: 'POST', headers: headers(binary), body, cache: 'no-store'});
  const type = res.headers.get('Content-Type') || '';
  // A rejected command answers 200 with its error value; a failed status is a
  // request the shell refused before any command ran.
  if (!res.ok || type.indexOf(REJECTION) === 0) {
    const text = await res.text();
    let value;
    try { value = JSON.parse(text); } catch (_) { value = text; }
    throw value;
  }
  if (type.indexOf('application/octet-stream') === 0) return await res.arrayBuffer();
  if (type.indexOf(HANDOFF) === 0) return await handedReply(await res.text());
  const text = await res.text();
  return text.length ? JSON.parse(text) : null;
}
function dispatch(event, payload) {
  const set = listeners.get(event);
  if (!set) return;
  for (const cb of Array.from(set)) {
    try { cb(payload); } catch (e) { console.error(e); }
  }
}
function listen(event, cb) {
  let set = listeners.get(event);
  if (!set) { set = new Set(); listeners.set(event, set); }
  set.add(cb);
  return function unlisten() { set.delete(cb); };
}
function emit(event, payload) {
  invoke('shell:emit', {event, payload: payload === undefined ? null : payload}).catch(e => console.error(e));
}
async function poll() {
  for (;;) {
    try {
      const res = await fetch(BASE + '/__events', {method: 'POST', headers: headers(false), body: '{}', cache: 'no-store'});
      // A window the shell no longer knows gets no more events.
      if (res.status === 403) return;
      if (!res.ok) { await new Promise(r => setTimeout(r, 1000)); continue; }
      const events = await res.json();
      for (const e of events) dispatch(e.event, e.payload);
    } catch (_) {
      await new Promise(r => setTimeout(r, 1000));
    }
  }
}
Object.defineProperty(window, '__VELMORINE_IPC__', {
  value: Object.freeze({invoke, listen, emit, __dispatch: dispatch, __handoff: handoff}),
  writable: false, configurable: false, enumerable: false,
});
if (POLL) poll();
})();
)JS";
  return s;
}

}  // namespace velmorine::platform
