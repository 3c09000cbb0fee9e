// A stand-in for the shell's loopback bridge, injected by e2e/server.mjs before
// the page's scripts: the same window.__VELMORINE_IPC__ object, with commands
// answered by the test server and events fanned out to every open page.
(() => {
  const self = new URL(document.currentScript.src);
  const label = self.searchParams.get("label") || "connections";
  const globals = JSON.parse(self.searchParams.get("globals") || "{}");
  for (const [name, value] of Object.entries(globals)) window[name] = value;

  // The "shell:" operations the desktop shell has (page_operation_table.hpp;
  // tests/desktop/page_operations.test.mjs keeps the two lists equal): any
  // other is refused as the desktop shell's grant refuses it.
  const SHELL_OPERATIONS = [
    "emit", "fs_read_text_file", "fs_read_file", "fs_write_text_file", "fs_append_text_file", "fs_write_file",
    "fs_rename", "fs_remove", "fs_exists", "app_version", "path_home_dir", "window_show", "window_close", "window_minimize",
    "window_toggle_maximize", "window_is_maximized", "window_set_title", "window_start_dragging", "set_zoom", "clipboard_write_text",
    "clipboard_read_text", "open_url", "reveal_item_in_dir", "dialog_open", "dialog_save", "dialog_message",
    "dialog_confirm", "menu_popup", "restart", "exit", "updater_check", "updater_download_and_install",
    "http_fetch", "http_fetch_send", "http_fetch_read_body", "http_fetch_cancel", "http_fetch_cancel_body",
  ];
  const headers = { "Content-Type": "application/json", "X-Window-Label": label };
  async function invoke(cmd, args) {
    if (cmd.startsWith("shell:") && !SHELL_OPERATIONS.includes(cmd.slice(6))) throw `${cmd} not allowed on window \`${label}\``;
    const res = await fetch("/__stub/invoke/" + encodeURIComponent(cmd), {
      method: "POST", headers, body: JSON.stringify(args === undefined ? {} : args), cache: "no-store",
    });
    const type = res.headers.get("Content-Type") || "";
    // A rejected command answers 200 with its error value, as the shells do.
    if (!res.ok || type.startsWith("application/vnd.velmorine.rejection+json")) {
      const text = await res.text();
      let value;
      try { value = JSON.parse(text); } catch { value = text; }
      throw value;
    }
    if (type.startsWith("application/octet-stream")) return await res.arrayBuffer();
    const text = await res.text();
    return text.length ? JSON.parse(text) : null;
  }

  const listeners = new Map();
  function dispatch(event, payload) {
    for (const cb of Array.from(listeners.get(event) || [])) {
      try { cb(payload); } catch (e) { console.error(e); }
    }
  }
  function listen(event, cb) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    set.add(cb);
    return () => set.delete(cb);
  }
  function emit(event, payload) {
    fetch("/__stub/emit", { method: "POST", headers, body: JSON.stringify({ event, payload: payload === undefined ? null : payload }) })
      .catch((e) => console.error(e));
  }
  const source = new EventSource("/__stub/events?label=" + encodeURIComponent(label));
  source.onmessage = (m) => {
    const { event, payload } = JSON.parse(m.data);
    dispatch(event, payload);
  };

  Object.defineProperty(window, "__VELMORINE_IPC__", {
    value: Object.freeze({ invoke, listen, emit }),
    writable: false, configurable: false, enumerable: false,
  });
})();
