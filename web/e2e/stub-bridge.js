// A stand-in for the shell's loopback bridge, injected by e2e/server.mjs before
// the page's scripts: the same window.__VELMORINE_IPC__ object, with commands
// answered by the test server and events fanned out to every open page.
(() => {
  const self = new URL(document.currentScript.src);
  const label = self.searchParams.get("label") || "connections";
  const globals = JSON.parse(self.searchParams.get("globals") || "{}");
  for (const [name, value] of Object.entries(globals)) window[name] = value;

  const headers = { "Content-Type": "application/json", "X-Window-Label": label };
  async function invoke(cmd, args) {
    const res = await fetch("/__stub/invoke/" + encodeURIComponent(cmd), {
      method: "POST", headers, body: JSON.stringify(args === undefined ? {} : args), cache: "no-store",
    });
    const type = res.headers.get("Content-Type") || "";
    if (!res.ok) {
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
