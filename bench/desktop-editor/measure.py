"""Typing and opening in the real window, as `measure.py BUILD_DIR LOG_DIR`
(started by run.sh in the desktop lane's X session; the lane's modules drive
the application).

The catalog: the PostgreSQL peer's own functions and 3,000 more, so the
completion list holds thousands of names; a table of 100 rows with a primary
key and a foreign key (and one referring to it).

1. Typing: a line of SQL typed as X key events (XTest, one key every 33 ms:
   30 keys a second) into a new query tab's editor with the completion list
   loaded, and the same keys into a bare text field put into the same page.
   Each key's time runs from the moment it was sent to the X server to the
   frame that shows its character (the page's clock and ours are both the
   wall clock of this machine). The editor's text must be the typed one, and
   a Space held for a second must type one blank (the lane's display repeats
   no key: a starved sender's long hold once typed a blank twice).
2. Opening a table: a click on the table in the sidebar to the frame after
   its grid shows its rows, against psql running the view's page statement;
   the commands the view sent on the way, each with when it left and when
   its answer came.
3. A committed cell edit: the commands sent from the commit to the view at
   rest again; any one sent twice with the same argument is a repeat."""
import ctypes
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "desktop"))

import lane  # noqa: E402  (reads BUILD_DIR and LOG_DIR from the command line)
import native  # noqa: E402
from webdriver import wait_for  # noqa: E402

PG = lane.PG
TAB = "[data-testid=query-tab]"
RUN = lane.run_id
TABLE = f"bench_orders_{RUN}"
CUSTOMERS = f"bench_customers_{RUN}"
FUNCTIONS = f"bench_fn_{RUN}"
ROUNDS = int(os.environ.get("DESKTOP_EDITOR_ROUNDS", "3"))
# Only keys without Shift on a US keyboard; words that open the completion list.
LINE = ("update orders set status = 1, total = 20 where id = 42 and customer = 7 "
        "select id, status, total from orders where status = 2 order by total desc ")
KEYSYMS = {" ": "space", ",": "comma", "=": "equal", ".": "period"}
KEY_GAP = 1 / 30

# Every command the page sends (the shell's invoke POSTs to <base>/__ipc/<command>):
# its name, argument, when it left and when its answer's headers came.
WATCH_CALLS = r"""
if (!window.__calls) {
  window.__calls = [];
  const realFetch = window.fetch;
  window.fetch = async (...a) => {
    const url = String(a[0]?.url ?? a[0]);
    if (!url.includes('/__ipc/')) return realFetch(...a);
    const body = typeof a[1]?.body === 'string' ? a[1].body : '';
    const call = { command: decodeURIComponent(url.split('/__ipc/')[1]), args: body, sent: performance.now() };
    window.__calls.push(call);
    const r = await realFetch(...a);
    call.answered = performance.now();
    return r;
  };
}
"""

# Records, for each character that appears in the watched element, the wall
# clock of the frame that shows it: the task right after the frame's
# animation callbacks, which is where the frame is painted.
WATCH_PAINTS = r"""
const [selector, field] = arguments;
const target = document.querySelector(selector);
const length = () => (field ? target.value : target.textContent).length;
let shown = length();
window.__paints = { base: shown, at: [] };
const seen = () => {
  const n = length();
  if (n <= shown) { shown = n; return; }
  const from = shown;
  shown = n;
  requestAnimationFrame(() => setTimeout(() => {
    const at = performance.timeOrigin + performance.now();
    for (let i = from; i < n; i++) window.__paints.at[i - window.__paints.base] ??= at;
  }, 0));
};
if (field) target.addEventListener('input', seen);
else new MutationObserver(seen).observe(target, { subtree: true, childList: true, characterData: true });
"""


class Keyboard:
    """X key events sent straight to the server (XTest), so the moment a key
    leaves is known to within a system call."""

    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.t = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError("no X display")
        self.codes = {}
        for ch in set(LINE):
            code = self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(KEYSYMS.get(ch, ch).encode()))
            if not code:
                raise RuntimeError(f"no key for {ch!r}")
            self.codes[ch] = code

    def hold(self, ch, seconds):
        """Holds a key down, as a starved sender does between its press and its release."""
        self.t.XTestFakeKeyEvent(self.dpy, self.codes[ch], 1, 0)
        self.x.XFlush(self.dpy)
        time.sleep(seconds)
        self.t.XTestFakeKeyEvent(self.dpy, self.codes[ch], 0, 0)
        self.x.XFlush(self.dpy)

    def type(self, text, gap):
        """Types `text` one key every `gap` s; answers when each key left (wall clock, ms)."""
        sent = []
        start = time.monotonic()
        for i, ch in enumerate(text):
            delay = start + i * gap - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            sent.append(time.time() * 1000)
            self.t.XTestFakeKeyEvent(self.dpy, self.codes[ch], 1, 0)
            self.t.XTestFakeKeyEvent(self.dpy, self.codes[ch], 0, 0)
            self.x.XFlush(self.dpy)
        return sent


def psql(sql, out=subprocess.DEVNULL):
    return subprocess.run([lane.PSQL, "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", PG["host"], "-p", PG["port"],
                           "-U", "velmorine", "-d", PG["database"], "-c", sql], check=True, stdout=out, text=True,
                          env={**os.environ, "PGPASSWORD": PG["password"], "PGSSLMODE": "disable"})


def set_up():
    psql(f"CREATE SCHEMA {FUNCTIONS};"
         f"DO $$ BEGIN FOR i IN 1..3000 LOOP EXECUTE format("
         f"'CREATE FUNCTION {FUNCTIONS}.fnbench%s(x int) RETURNS int LANGUAGE sql AS ''SELECT x + %s''', i, i); END LOOP; END $$;"
         f"CREATE TABLE public.{CUSTOMERS} (id int PRIMARY KEY, name text);"
         f"INSERT INTO public.{CUSTOMERS} SELECT g, 'customer ' || g FROM generate_series(1, 20) g;"
         f"CREATE TABLE public.{TABLE} (id int PRIMARY KEY, customer_id int REFERENCES public.{CUSTOMERS} (id),"
         f" status int, total numeric, note text);"
         f"INSERT INTO public.{TABLE} SELECT g, g % 20 + 1, g % 3, g * 1.5, 'order ' || g FROM generate_series(1, 100) g;")


def tear_down():
    psql(f"SET client_min_messages = warning; DROP SCHEMA IF EXISTS {FUNCTIONS} CASCADE;"
         f"DROP TABLE IF EXISTS public.{TABLE}; DROP TABLE IF EXISTS public.{CUSTOMERS};")


def psql_seconds(sql):
    started = time.monotonic()
    psql(sql)
    return time.monotonic() - started


def open_connection(app):
    name = f"Editor bench {RUN}"
    return lane.open_postgres_without_tls(app, name), name


def key_times(p, keyboard, selector, field):
    """Types LINE into the focused element; answers the per-key times (ms) and what the element then holds."""
    p.d.run(WATCH_PAINTS, selector, field)
    sent = keyboard.type(LINE, KEY_GAP)
    shows = "const t = document.querySelector(arguments[0]); return (arguments[1] ? t.value : t.textContent).replace(/\u00a0/g, ' ');"
    try:
        wait_for("every key drawn", lambda: p.d.run("return window.__paints.at.filter((x) => x).length;") >= len(LINE)
                 or LINE in p.d.run(shows, selector, field), 60, 0.1)
    except TimeoutError:
        lane.shot("keys-not-drawn", p.d)
        drawn = p.d.run("const t = document.querySelector(arguments[0]); return arguments[1] ? t.value : t.textContent;", selector, field)
        raise TimeoutError(f"{len(LINE)} keys typed, {p.d.run('return window.__paints.at.filter((x) => x).length;')} seen drawn; "
                           f"the element shows {drawn!r}") from None
    time.sleep(0.2)  # the frame that shows the last key
    paints = p.d.run("return window.__paints.at;")
    paints += [None] * (len(LINE) - len(paints))
    # A key whose frame was not seen on its own (the line drawn anew in between) was shown by the next frame seen.
    for i in range(len(LINE) - 2, -1, -1):
        if paints[i] is None:
            paints[i] = paints[i + 1]
    if paints[-1] is None:
        raise TimeoutError("the last key's frame was not seen")
    return [paints[i] - sent[i] for i in range(len(LINE))]


def editor_text(p):
    return (p.text_of(f"{TAB} .sql-editor-host .view-lines") or "").replace("\xa0", " ").rstrip("\n")


def typing(app, p, name, keyboard):
    header = "[data-testid=saved-queries] .ws-list-header button"
    wait_for("the New Query button", lambda: p.js("const b = document.querySelector(arguments[0]); return !!b && !b.disabled;", header), 60)
    p.click("css", header)
    p.find("css", f"{TAB} .sql-editor-host", timeout=30)
    native.xdotool("windowactivate", "--sync", wait_for("the database window", lambda: lane.xwindow(name)))
    p.click("css", f"{TAB} .sql-editor-host")
    # The completion list is loaded when a word of the 3,000 functions shows in it.
    native.type_text("fnbench2999")
    wait_for("the completion list", lambda: p.js(
        "return [...document.querySelectorAll('.suggest-widget .monaco-list-row')].some((r) => r.innerText.includes('fnbench2999'));"), 120, 0.2)
    native.press("Escape")
    # A key held past the X server's repeat delay types once: the lane's display repeats no key.
    native.press("ctrl+a")
    native.press("BackSpace")
    keyboard.hold(" ", 1.0)
    time.sleep(0.3)
    held = p.d.run("return document.querySelector(arguments[0]).textContent;", f"{TAB} .sql-editor-host .view-lines")
    if held.replace("\xa0", " ") != " ":
        raise AssertionError(f"a Space held for 1 s typed {held!r}")
    editor, bare = [], []
    for i in range(ROUNDS):
        for side in (["editor", "bare"] if i % 2 == 0 else ["bare", "editor"]):
            if side == "editor":
                p.click("css", f"{TAB} .sql-editor-host")
                native.press("ctrl+a")
                native.press("BackSpace")
                wait_for("an empty editor", lambda: editor_text(p).strip() == "")
                times = key_times(p, keyboard, f"{TAB} .sql-editor-host .view-lines", False)
                native.press("Escape")
                held = editor_text(p)
                if held.rstrip() != LINE.rstrip():
                    raise AssertionError(f"the editor holds {held!r}, typed {LINE!r}")
                editor += times
                lane.shot(f"editor-typed-{i + 1}", app.d)
            else:
                p.d.run("document.getElementById('bench-bare')?.remove();"
                        "const t = document.createElement('textarea'); t.id = 'bench-bare';"
                        "t.style.cssText = 'position:fixed;left:8px;bottom:8px;width:900px;height:40px;z-index:99999';"
                        "document.body.appendChild(t); t.focus();")
                bare += key_times(p, keyboard, "#bench-bare", True)
                p.d.run("document.getElementById('bench-bare').remove();")
            last = editor if side == "editor" else bare
            print(f"desktop-editor: round {i + 1} {side}: key to painted character p50 "
                  f"{statistics.median(last[-len(LINE):]):.0f} ms, p95 {quantile(last[-len(LINE):], 0.95):.0f} ms, "
                  f"max {max(last[-len(LINE):]):.0f} ms", flush=True)
    return editor, bare


def quantile(xs, q):
    s = sorted(xs)
    return s[min(len(s) - 1, int(q * len(s)))]


# Clicks the table in the sidebar and records in window.__tableRows the time
# from the click to two frames after its grid holds the rows (footer counting
# them, canvas in place), with the commands sent meanwhile.
OPEN_TABLE = r"""
const [table] = arguments;
window.__tableRows = null;
window.__calls.length = 0;
const shown = () => {
  const view = [...document.querySelectorAll('[data-testid=table-view]')].find((v) => v.offsetParent !== null);
  const footer = view?.querySelector('[data-testid=grid-footer]');
  const canvas = view?.querySelector('[data-testid=grid-canvas-container] canvas');
  return footer && canvas && /\b100 rows/.test(footer.innerText) ? footer.innerText.replace(/\s+/g, ' ') : null;
};
const observer = new MutationObserver(() => {
  const footer = shown();
  if (!footer) return;
  observer.disconnect();
  requestAnimationFrame(() => requestAnimationFrame(() => {
    window.__tableRows = { footer, drawn: performance.now() - started, calls: window.__calls.map((c) => ({ ...c, sent: c.sent - started, answered: (c.answered ?? NaN) - started })) };
  }));
});
observer.observe(document.body, { subtree: true, childList: true, characterData: true });
const started = performance.now();
document.querySelector(`[data-table="${table}"]`).click();
"""


def describe_call(c):
    args = c["args"]
    return f"{c['command']} {args[:90]}{'…' if len(args) > 90 else ''}"


def open_table(app, p):
    p.d.run(WATCH_CALLS)
    p.find("css", f"[data-table={TABLE}]", timeout=60)
    p.d.run(OPEN_TABLE, TABLE)
    seen = wait_for("the table's rows", lambda: p.d.run("return window.__tableRows;"), 60, 0.05)
    lane.shot("table-rows", app.d)
    return seen


def close_table_tab(p):
    """Closes the table's tab (its close button), so the next click opens it anew."""
    p.js("const tab = [...document.querySelectorAll('[role=tab]')].find((t) => t.innerText.includes(arguments[0]));"
         "tab?.querySelector('[data-testid=tab-close], .ws-tab-close, button')?.click();", TABLE)
    wait_for("the table's tab to close", lambda: p.js(
        "return ![...document.querySelectorAll('[data-testid=table-view]')].some((v) => v.offsetParent !== null);"), 20)


def commit_edit(app, p):
    """Edits a cell of the open table, commits, and answers the commands sent
    from the commit until the view is at rest again (refresh enabled, no
    answer outstanding, 1.5 s quiet)."""
    # The note column lies past the right edge at the window's default size.
    if p.invoke("shell:window_is_maximized") != {"ok": True}:
        p.invoke("shell:window_toggle_maximize")
        wait_for("the window maximized", lambda: p.invoke("shell:window_is_maximized") == {"ok": True})
        lane.frames(p.d)
        time.sleep(0.5)
    cell = lane.grid_cell(p, 0, 4)  # the note of row 1
    p.click_at(*cell, clicks=2)
    editor = p.find("css", "[data-testid=cell-editor-text]")["element-6066-11e4-a52e-4f735466cecf"]
    app.d.clear(editor)
    app.d.send_keys(editor, "edited by the bench")
    p.click("css", "[data-testid=cell-editor-ok]")
    p.find("css", "[data-testid=commit-button]")
    p.d.run("window.__calls.length = 0;")
    p.click("css", "[data-testid=commit-button]")
    wait_for("the committed change", lambda: psql(f"SELECT note FROM public.{TABLE} WHERE id = 1", subprocess.PIPE).stdout.strip() == "edited by the bench")

    def quiet():
        calls = p.d.run("return window.__calls.map((c) => ({ ...c, answered: c.answered ?? null }));")
        idle = p.js("const b = document.querySelector('[data-testid=table-refresh]'); return !!b && !b.disabled;")
        last = max([c["answered"] or 1e18 for c in calls] + [0])
        now = p.d.run("return performance.now();")
        return calls if idle and now - last > 1500 else None
    return wait_for("the view at rest after the commit", quiet, 30, 0.2)


def main():
    set_up()
    work = tempfile.mkdtemp(prefix="velmorine-desktop-editor-")
    app = lane.App(work)
    try:
        keyboard = Keyboard()
        app.page.find("button", "New Connection", timeout=60)
        p, name = open_connection(app)
        editor, bare = typing(app, p, name, keyboard)

        page_sql = None
        window, peer = [], []
        for i in range(ROUNDS):
            seen = open_table(app, p)
            window.append(seen["drawn"])
            rows = next((c for c in seen["calls"] if c["command"] == "sql_query"), None)
            page_sql = page_sql or (rows and json.loads(rows["args"])["sql"])
            peer.append(psql_seconds(page_sql) * 1000 if page_sql else float("nan"))
            print(f"desktop-editor: round {i + 1}: click to the table's first rows drawn {seen['drawn']:.0f} ms "
                  f"(footer \"{seen['footer']}\"), psql running its page {peer[-1]:.0f} ms", flush=True)
            for c in seen["calls"]:
                print(f"desktop-editor:   {describe_call(c)}: sent at {c['sent']:.0f} ms, answered at {c['answered']:.0f} ms")
            if i < ROUNDS - 1:
                close_table_tab(p)

        calls = commit_edit(app, p)
        lane.shot("table-committed", app.d)
        seen_args, repeats = set(), 0
        print(f"desktop-editor: after the commit, {len(calls)} commands:")
        for c in calls:
            key = (c["command"], c["args"])
            again = key in seen_args
            repeats += again
            seen_args.add(key)
            print(f"desktop-editor:   {describe_call(c)}{' (again)' if again else ''}")
        reads = [c for c in calls if c["command"] in ("sql_select", "sql_query")]
    finally:
        app.close()
        shutil.rmtree(work, ignore_errors=True)
        tear_down()

    e95, b95 = quantile(editor, 0.95), quantile(bare, 0.95)
    print(f"desktop-editor: key to painted character at 30 keys/s over {len(editor)} keys: editor with completions "
          f"p50 {statistics.median(editor):.0f} ms, p95 {e95:.0f} ms; bare text field p50 {statistics.median(bare):.0f} ms, "
          f"p95 {b95:.0f} ms")
    w, q = statistics.median(window), statistics.median(peer)
    print(f"desktop-editor: medians of {ROUNDS}: click to the table's first rows drawn {w:.0f} ms, psql {q:.0f} ms")
    print(f"desktop-editor: after the commit: {len(reads)} reads, {repeats} repeated")
    print(f"bench-result: desktop_editor_key_to_paint_p95 {e95:.0f} <= 50 ms")
    print(f"bench-result: desktop_editor_key_to_paint_p95_over_bare_field {e95 - b95:.0f} <= 34 ms")
    print(f"bench-result: desktop_table_click_to_first_rows {w:.0f} <= 300 ms")
    print(f"bench-result: desktop_table_commit_repeated_reads {repeats} <= 0 count")
    print(f"desktop-editor: screenshots and the application's log in {lane.logs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
