"""The desktop lane: the real application binary in a real X session (Xvfb,
openbox), its pages driven through WebKitGTK's WebDriver and its native
menus, dialogs and clipboard through the accessibility tree, the X pointer and
keyboard. Runs against the PostgreSQL peer (VELMORINE_PG_*).

    lane.py BUILD_DIR LOG_DIR

Each scenario leaves screenshots in LOG_DIR; the start-up times are printed."""
import os
import shutil
import stat
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import native  # noqa: E402
from page import Page  # noqa: E402
from webdriver import Driver, WebDriverError, wait_for  # noqa: E402

build = os.path.abspath(sys.argv[1])
logs = os.path.abspath(sys.argv[2])
os.makedirs(logs, exist_ok=True)
run_id = f"{os.getpid()}"
PG = {
    "host": os.environ.get("VELMORINE_PG_HOST", "127.0.0.1"),
    "port": os.environ.get("VELMORINE_PG_PORT", ""),
    "password": os.environ.get("VELMORINE_PG_PASSWORD", ""),
    "database": os.environ.get("VELMORINE_PG_DATABASE", "velmorine"),
}
PSQL = next((p for p in ["/usr/lib/postgresql/15/bin/psql", "/usr/bin/psql"] if os.path.exists(p)), "psql")


def psql(sql):
    out = subprocess.run([PSQL, "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", PG["host"], "-p", PG["port"],
                          "-U", "velmorine", "-d", PG["database"], "-c", sql],
                         check=True, capture_output=True, text=True, env={**os.environ, "PGPASSWORD": PG["password"]})
    return [line for line in out.stdout.split("\n") if line]


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


shots = 0


def shot(name, driver=None):
    """A whole-screen screenshot (native menus and dialogs included) and, with
    a driver, the page's own."""
    global shots
    shots += 1
    native.screenshot(os.path.join(logs, f"{shots:02d}-{name}.png"))
    if driver is not None:
        try:
            driver.screenshot(os.path.join(logs, f"{shots:02d}-{name}-page.png"))
        except Exception:
            pass


class App:
    """One start of the application on a new data folder, under WebDriver."""
    starts = 0

    def __init__(self, work):
        self.work = work
        os.makedirs(os.path.join(work, "bin"), exist_ok=True)
        self.exe = os.path.join(work, "bin", "velmorine")
        shutil.copy(os.path.join(build, "app", "velmorine"), self.exe)
        App.starts += 1
        self.log_path = os.path.join(logs, f"application-{App.starts}.log")
        self.log = open(self.log_path, "w")
        port = free_port()
        env = {**os.environ, "VELMORINE_START_TRACE": "1", "GTK_USE_PORTAL": "0",
               "XDG_RUNTIME_DIR": os.path.join(work, "run")}
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.driver_proc = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], stdout=self.log,
                                            stderr=subprocess.STDOUT, env=env, cwd=work)
        self.d = Driver(port)
        wait_for("the WebDriver", self._driver_up, 20)
        self.launched = time.monotonic()
        self.d.start(self.exe, ["--automation"])
        self.page = Page(self.d)

    def _driver_up(self):
        try:
            socket.create_connection(("127.0.0.1", self.d.port), timeout=1).close()
            return True
        except OSError:
            return False

    def trace(self, label, step):
        """The monotonic time (s) of a start-up step the shell traced."""
        with open(self.log_path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 4 and parts[0] == "velmorine-start:" and parts[1] == label and parts[2] == step:
                    return int(parts[3]) / 1e6
        return None

    def trace_count(self, label, step):
        with open(self.log_path) as f:
            return sum(1 for line in f if line.split()[:3] == ["velmorine-start:", label, step])

    def window(self, pick, timeout=30):
        """Switches to the window whose page title satisfies `pick`."""
        def look():
            for h in self.d.handles():
                try:
                    self.d.switch_to(h)
                    title = self.d.run("return document.title + ' ' + "
                                       "(document.querySelector('[data-testid=window-title]')?.innerText ?? '')")
                except WebDriverError:  # a window that is going away
                    continue
                if pick(title):
                    return h
            return None
        return wait_for("a window", look, timeout)

    def _children(self):
        kids = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        if int(f.read().rsplit(")", 1)[1].split()[1]) == self.driver_proc.pid:
                            kids.append(int(entry))
                except (OSError, ValueError, IndexError):
                    pass
        return kids

    def close(self):
        # The driver leaves the application running when its session ends.
        apps = self._children()
        self.d.quit()
        for pid in apps:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for pid in apps:
            wait_for("the application to end", lambda: not os.path.exists(f"/proc/{pid}") or
                     open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] == "Z", 20)
        self.driver_proc.terminate()
        try:
            self.driver_proc.wait(10)
        except subprocess.TimeoutExpired:
            self.driver_proc.kill()
        self.log.close()


# ---------------------------------------------------------------- scenarios

def first_start(app, work):
    """The connections window of a new data folder: hidden until its page has
    rendered, then shown with the page drawn."""
    p = app.page
    p.find("button", "New Connection")
    wait_for("the window to be shown", lambda: app.trace("connections", "shown"), 20)
    created, render, shown = (app.trace("connections", s) for s in ("created", "render", "shown"))
    assert created <= render <= shown, (created, render, shown)
    print(f"desktop: start-up: launch to first rendered page {render - app.launched:.3f} s, "
          f"to the window shown {shown - app.launched:.3f} s")
    visible = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velmorine$"], capture_output=True, text=True)
    assert visible.stdout.strip(), "the connections window is on screen"
    shot("first-start", app.d)


def menu_escape(app, work):
    """A native menu closed with Escape answers null; the page stays usable."""
    p = app.page
    p.click("button", "New Connection")
    items = native.wait_menu_open()
    assert "PostgreSQL" in items and "SQLite" in items, items
    shot("new-connection-menu")
    native.press("Escape")
    native.wait_menu_closed()
    # The page's call has its answer: the menu button takes a second press.
    p.click("button", "New Connection")
    native.wait_menu_open()
    native.press("Escape")
    native.wait_menu_closed()
    assert p.js("return !document.querySelector('[role=alertdialog]');")
    assert p.value("Name") is None, "no form was opened"


def postgres_road(app, work):
    """New Connection → PostgreSQL → form → Test → Save → open → schema tree,
    table, query, rows; a cell edited and committed, as psql sees it."""
    table = f"lane_items_{run_id}"
    for old in psql("SELECT tablename FROM pg_tables WHERE tablename LIKE 'lane_items_%'"):
        psql(f"DROP TABLE public.{old}")
    psql(f"CREATE TABLE public.{table} (id int PRIMARY KEY, name text);"
         f"INSERT INTO public.{table} VALUES (1, 'one'), (2, 'two'), (3, 'three');"
         f"ALTER TABLE public.{table} OWNER TO scram_user;")
    p = app.page
    name = f"Lane PG {run_id}"
    p.click("button", "New Connection")
    native.wait_menu_open()
    native.choose("PostgreSQL")
    wait_for("the PostgreSQL form", lambda: p.value("Name") == "New PostgreSQL")
    p.fill("Name", name)
    p.fill("Host", PG["host"])
    p.fill("Port", PG["port"])
    p.fill("User", "scram_user")
    p.fill("Password", PG["password"])
    p.fill("Database", PG["database"])
    p.click("button", "Test")
    p.find("css", "[role=alertdialog]")
    text = wait_for("the test's answer", lambda: p.text_of("[role=alertdialog]"))
    assert "Connection successful" in text and "PostgreSQL 15" in text, text
    shot("postgres-test", app.d)
    p.click("button", "Ok")
    p.click("button", "Save")
    p.wait_text(".connection-item", name)
    shot("postgres-saved", app.d)

    open_item(p, name)
    app.window(lambda t: "Workspace" in t or name in t)
    p = app.page
    p.find("css", f"[data-table={table}]", timeout=40)
    shot("workspace", app.d)
    p.click("css", f"[data-table={table}]")
    p.wait_text("[data-testid=grid-footer]", "3 rows", timeout=30)
    # The page names its window after the open tab (shell:window_set_title).
    wait_for("the window's new title", lambda: xwindow(f"^public.{table} — {name}$"))
    shot("table-rows", app.d)

    # The grid's cell menu: Copy Rows As → CSV reaches the system clipboard.
    cell = grid_cell(p, 0, 1)  # the name of row 1
    p.click_at(*cell)
    p.click_at(*cell, button=2)
    native.wait_menu_open()
    shot("cell-menu")
    native.choose("Copy Rows As", "CSV")
    native.wait_menu_closed()
    wait_for("the CSV on the clipboard", lambda: (native.clipboard_text() or "").strip() == "1,one")

    # Edit a cell, commit, and psql sees it.
    p.click_at(*cell, clicks=2)
    editor = p.find("css", "[data-testid=cell-editor-text]")["element-6066-11e4-a52e-4f735466cecf"]
    app.d.clear(editor)
    app.d.send_keys(editor, "edited from the lane")
    p.click("css", "[data-testid=cell-editor-ok]")
    p.find("css", "[data-testid=commit-button]")
    shot("pending-edit", app.d)
    p.click("css", "[data-testid=commit-button]")
    wait_for("the committed change", lambda: psql(f"SELECT name FROM public.{table} WHERE id = 1") == ["edited from the lane"])

    # The table's own context menu (native): Delete → Drop, confirmed in the message box.
    p.right_click(f"[data-table={table}]")
    native.wait_menu_open()
    shot("table-menu")
    native.choose("Delete", "Drop")
    native.wait_menu_closed()
    box_text = wait_for("the drop confirmation", lambda: p.text_of("[role=alertdialog]"))
    assert "Drop Table" in box_text, box_text
    shot("drop-confirm", app.d)
    app.d.click(p.js("return [...document.querySelectorAll('[role=alertdialog] button')].find((b) => b.innerText.trim() === 'Drop');")
                ["element-6066-11e4-a52e-4f735466cecf"])
    wait_for("the table to be dropped", lambda: psql(f"SELECT count(*) FROM pg_tables WHERE tablename = '{table}'") == ["0"])
    p.gone("css", f"[data-table={table}]")

    # The title bar's Close (shell:window_close): the window goes, and the
    # connections window is built again in place of the last database window.
    built = app.trace_count("connections", "created")
    db_window = wait_for("the database window", lambda: xwindow(name))
    try:
        p.click("button", "Close")
    except WebDriverError as e:
        if "no such window" not in str(e):
            raise
    visible = lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],  # noqa: E731
                                     capture_output=True, text=True).stdout.split()
    wait_for("the database window to go", lambda: db_window not in visible())
    wait_for("the connections window built again", lambda: app.trace_count("connections", "created") > built)


def open_item(p, name):
    """Opens a listed connection with a double click; its window replaces the
    connections window, which may go while the click is being answered."""
    try:
        p.double_click(".connection-item", name)
    except WebDriverError as e:
        if "no such window" not in str(e):
            raise


def grid_cell(p, row, col):
    """Viewport coordinates of a data cell (both counted from 0) of the visible
    grid: rows are 32 pixels high under the header, the index column 56 wide,
    data columns 140."""
    r = p.rect("[data-testid=grid-canvas-container]")
    return r["x"] + 56 + 140 * col + 70, r["y"] + 32 * row + 16


def sqlite_by_dialog(app, work):
    """A SQLite file added through the native open dialog; its table's
    context menu (native) → New Query opens a query tab."""
    db_path = os.path.join(work, "notes.db")
    notes_name = f"notes-{run_id}"
    db = sqlite3.connect(db_path)
    db.executescript("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'hello');")
    db.close()
    app.window(lambda t: t.startswith("Velmorine"))
    p = app.page
    p.click("button", "New Connection")
    native.wait_menu_open()
    native.choose("SQLite")
    wait_for("the SQLite form", lambda: p.value("Name") == "New SQLite")
    p.fill("Name", notes_name)
    p.click("button", "Select file")
    native.file_chooser()
    shot("open-dialog")
    native.answer_file_chooser(db_path)
    wait_for("the picked path in the form", lambda: p.value("Database") == db_path)
    p.click("button", "Save")
    p.wait_text(".connection-item", notes_name)
    open_item(p, notes_name)
    app.window(lambda t: notes_name in t)
    p = app.page
    p.find("css", "[data-table=notes]", timeout=40)
    p.right_click("[data-table=notes]")
    items = native.wait_menu_open()
    assert "New Query" in items, items
    native.choose("New Query")
    native.wait_menu_closed()
    p.find("css", "[data-testid=query-tab]")
    # The tab comes with the table's query; run, the grid shows its rows.
    wait_for("the table's query", lambda: 'FROM "notes"' in (p.text_of("[data-testid=query-tab] .sql-editor-host")
                                                               or "").replace("\xa0", " "))
    p.click("css", "[data-testid=query-run]")
    p.click("css", "[data-testid=query-tab] [role=menuitem]", "Run All Statement")
    p.wait_text("[data-testid=query-tab] [data-testid=grid-footer]", "1 rows", timeout=30)
    shot("sqlite-query-rows", app.d)


def xwindow(name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def geometry(wid):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True, text=True).stdout
    g = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def start_call(p, key, cmd, args):
    """Starts a shell call the user has to answer; its answer lands in window[key]."""
    p.d.run("window[arguments[0]] = undefined; window.__VELMORINE_IPC__.invoke(arguments[1], arguments[2])"
            ".then((v) => { window[arguments[0]] = {ok: v}; }, (e) => { window[arguments[0]] = {error: String(e)}; });",
            key, cmd, args)


def call_answer(p, key, timeout=30):
    return wait_for(f"the answer of {key}", lambda: p.d.run("return window[arguments[0]] ?? null;", key), timeout)


def window_operations(app, work):
    """The window system's operations as the pages call them, each checked in
    the real window: title, maximize, minimize, zoom, drag, clipboard, opener,
    message and save dialogs, files."""
    app.window(lambda t: t.startswith("Velmorine"))
    p = app.page
    ok = lambda answer: "error" not in answer and answer  # noqa: E731
    wid = wait_for("the connections window on screen", lambda: xwindow("^Velmorine$"))
    # maximize and back
    assert p.invoke("shell:window_is_maximized") == {"ok": False}
    before = geometry(wid)
    p.invoke("shell:window_toggle_maximize")
    wait_for("the window maximized", lambda: p.invoke("shell:window_is_maximized") == {"ok": True})
    wait_for("the maximized size", lambda: geometry(wid)[2] > before[2])
    p.invoke("shell:window_toggle_maximize")
    wait_for("the window restored", lambda: p.invoke("shell:window_is_maximized") == {"ok": False})
    wait_for("the restored size", lambda: geometry(wid)[2:] == before[2:])
    # minimize: off screen until the window manager brings it back
    p.invoke("shell:window_minimize")
    wait_for("the window minimized", lambda: xwindow("Velmorine") is None)
    native.xdotool("windowactivate", wid)
    wait_for("the window back", lambda: xwindow("Velmorine"))
    # drag: a press on the title bar moves the window with the pointer (the
    # page asks for the move after the press, so the pointer keeps moving
    # until the window follows)
    x0, y0, _, _ = geometry(wid)
    bar = p.rect("[data-testid=window-title]")
    native.xdotool("mousemove", x0 + int(bar["x"] + 8), y0 + int(bar["y"] + bar["h"] / 2), "mousedown", 1)
    try:
        for _ in range(100):
            native.xdotool("mousemove_relative", "--", 2, 1)
            if geometry(wid)[:2] != (x0, y0):
                break
            time.sleep(0.05)
        native.xdotool("mousemove_relative", "--", 20, 10)
    finally:
        native.xdotool("mouseup", 1)
    moved = wait_for("the dragged window", lambda: geometry(wid)[0] - x0 >= 20 and geometry(wid)[1] - y0 >= 10 and geometry(wid))
    print(f"desktop: the title bar dragged the window from {(x0, y0)} to {moved[:2]}")
    # zoom: the page's viewport shrinks by the factor; a factor out of range is refused
    width = p.d.run("return document.documentElement.clientWidth;")
    p.invoke("shell:set_zoom", {"factor": 1.25})
    wait_for("the zoomed page", lambda: abs(p.d.run("return document.documentElement.clientWidth;") * 1.25 - width) < 3)
    p.invoke("shell:set_zoom", {"factor": 1})
    assert "invalid zoom level" in p.invoke("shell:set_zoom", {"factor": 9}).get("error", "")
    # clipboard: written by the page, read by another program and by the page
    p.invoke("shell:clipboard_write_text", {"text": f"lane clip {run_id}"})
    wait_for("the clipboard", lambda: native.clipboard_text() == f"lane clip {run_id}")
    assert p.invoke("shell:clipboard_read_text") == {"ok": f"lane clip {run_id}"}
    # opener: only web and mail links leave the application
    assert "Not allowed to open url" in p.invoke("shell:open_url", {"url": "file:///etc/passwd"}).get("error", "")
    # the pages' grant: an operation it leaves out, and a request outside its scope, are refused
    assert p.invoke("shell:window_set_size", {"width": 10, "height": 10}) == \
        {"error": "shell:window_set_size not allowed on window `connections`"}
    assert p.invoke("shell:http_fetch", {"method": "GET", "url": "file:///etc/passwd"}) == \
        {"error": "url not allowed on the configured scope: file:///etc/passwd"}
    # a rejected command is an answer (status 200), so the web view logs no failed resource
    seen = p.d.run_async("const done = arguments[arguments.length - 1]; const real = window.fetch; const statuses = [];"
                         "window.fetch = async (...a) => { const r = await real(...a); statuses.push(r.status); return r; };"
                         "window.__VELMORINE_IPC__.invoke('no_such_command', {}).then((ok) => ({ok}), (error) => ({error}))"
                         ".then((answer) => { window.fetch = real; done({answer, statuses}); });")
    assert seen == {"answer": {"error": "Command no_such_command not found"}, "statuses": [200]}, seen
    # a confirmation dialog answered with its OK button, one with Cancel
    for button, expected in [("OK", True), ("Cancel", False)]:
        start_call(p, "__confirm", "shell:dialog_confirm", {"title": "Lane", "message": f"Go on {button}?"})
        target = wait_for(f"the {button} button", lambda: next(iter(native.find_nodes(
            lambda n: n.getRole() == native.pyatspi.ROLE_PUSH_BUTTON and n.name.replace("_", "") == button
            and native._showing(n))), None), 20)
        x, y = native._center(target)
        native.xdotool("mousemove", x, y, "click", 1)
        assert call_answer(p, "__confirm") == {"ok": expected}
    shot("after-confirm", app.d)
    # a save dialog: the typed name comes back as the path
    target = os.path.join(work, "saved.json")
    start_call(p, "__save", "shell:dialog_save", {"defaultPath": os.path.join(work, "x.json")})
    native.file_chooser()
    shot("save-dialog")
    native.answer_file_chooser(target, save=True)
    assert call_answer(p, "__save") == {"ok": target}
    # files the pages write and read back
    assert ok(p.invoke("shell:fs_write_text_file", {"path": target, "contents": "{}"}))
    assert p.invoke("shell:fs_read_text_file", {"path": target}) == {"ok": "{}"}
    assert p.invoke("shell:fs_exists", {"path": target}) == {"ok": True}
    # a device and a FIFO are refused at once, off the window's thread
    fifo = os.path.join(work, "pipe")
    os.mkfifo(fifo)
    assert p.invoke("shell:fs_read_file", {"path": "/dev/zero"}) == {
        "error": "failed to open file at path: /dev/zero with error: not a regular file"}
    assert p.invoke("shell:fs_read_text_file", {"path": fifo}) == {
        "error": "failed to open file at path: " + fifo + " with error: not a regular file"}
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o600
    assert p.invoke("shell:path_home_dir") == {"ok": os.environ.get("HOME")}
    assert ok(p.invoke("shell:app_version"))


def restart(app, work):
    """shell:restart: the process starts again in place and opens its
    connections window anew (outside the WebDriver's session, which ends)."""
    p = app.page
    app.window(lambda t: True)
    before = app.trace_count("connections", "shown")
    try:
        p.invoke("shell:restart")
    except WebDriverError:
        pass  # the page went with its process before the answer was read
    wait_for("the restarted application's window", lambda: app.trace_count("connections", "shown") > before, 60)


def choose_option(p, title, select_css, value):
    """Picks an entry of a page's select as a person does with the keyboard:
    the window active, the select focused, the arrow keys move the choice.
    (WebDriver's own click on an option leaves WebKitGTK's select drawing its
    old entry, although its value and the page have changed.)"""
    wid = wait_for(f"the window {title} on screen", lambda: xwindow(title))
    native.xdotool("windowactivate", "--sync", wid)
    steps = p.js("const e = document.querySelector(arguments[0]); e.focus();"
                 "return [...e.options].findIndex((o) => o.value === arguments[1]) - e.selectedIndex;", select_css, value)
    native.press(*(["Down"] * steps if steps > 0 else ["Up"] * -steps))
    wait_for(f"the select to take {value!r}", lambda: p.js("return document.querySelector(arguments[0]).value;", select_css) == value)


def language_and_saved_query(app, work):
    """Settings → language: the open pages follow. A saved query's native
    menu → Delete, answered in the page's message box."""
    app.window(lambda t: "notes-" in t)
    p = app.page
    # The query tab opened from the table menu is a saved query in the list.
    p.find("css", "[data-testid=saved-queries] [data-qid]")
    p.click("button", "Settings")
    app.window(lambda t: "Settings" in t or "settings" in t.lower())
    s = app.page
    s.find("css", "[data-testid=language]")
    chosen = "const e = document.querySelector('[data-testid=language]'); return [e.value, e.selectedOptions[0]?.text];"
    choose_option(s, "^Settings$", "[data-testid=language]", "de")
    # the settings page itself follows, its select reading the new language
    s.find("css", ".row-label", "Sprache")
    assert s.js(chosen) == ["de", "Deutsch"], s.js(chosen)
    app.window(lambda t: "notes-" in t)
    p.wait_text("[data-testid=saved-queries]", "Neue Abfrage", timeout=30)
    shot("workspace-german", app.d)
    # back to English, so the rest reads as before (the settings window drawn
    # by now: its first frames come after the choice above)
    app.window(lambda t: "Einstellungen" in t)
    native.xdotool("windowactivate", "--sync", xwindow("^Einstellungen$"))
    shot("settings-german", app.d)
    choose_option(s, "^Einstellungen$", "[data-testid=language]", "en")
    s.find("css", ".row-label", "Language")
    assert s.js(chosen) == ["en", "English"], s.js(chosen)
    # done with the settings: a person closes them with their title bar's Close
    settings = xwindow("^Settings$")
    try:
        s.click("button", "Close")
    except WebDriverError as e:
        if "no such window" not in str(e):
            raise
    visible = lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],  # noqa: E731
                                     capture_output=True, text=True).stdout.split()
    wait_for("the settings window to go", lambda: settings not in visible())
    app.window(lambda t: "notes-" in t)
    p.wait_text("[data-testid=saved-queries]", "New Query", timeout=30)

    p.right_click("[data-testid=saved-queries] [data-qid]")
    native.wait_menu_open()
    shot("saved-query-menu")
    native.choose("Delete")
    native.wait_menu_closed()
    text = wait_for("the delete question", lambda: p.text_of("[role=alertdialog]"))
    assert "Delete Query" in text and "Are you sure you want to delete" in text, text
    shot("delete-query-box", app.d)
    app.d.click(p.js("return [...document.querySelectorAll('[role=alertdialog] button')].find((b) => b.innerText.trim() === 'Delete');")
                ["element-6066-11e4-a52e-4f735466cecf"])
    p.gone("css", "[data-testid=saved-queries] [data-qid]")


# Each start of the application gets a new data folder; the scenarios of one
# start run in order in its windows.
STARTS = [[first_start, menu_escape, postgres_road], [window_operations, sqlite_by_dialog, language_and_saved_query, restart]]


def main():
    passed = failed = 0
    for scenarios in STARTS:
        p, f = run_start(scenarios)
        passed += p
        failed += f
    print(f"desktop: screenshots and the application's logs in {logs}")
    print(f"desktop: {passed} passed, {failed} failed")
    return 1 if failed else 0


def run_start(scenarios):
    work = tempfile.mkdtemp(prefix="velmorine-desktop-")
    passed = failed = 0
    app = App(work)
    try:
        for scenario in scenarios:
            name = scenario.__name__
            started = time.monotonic()
            try:
                scenario(app, work)
                passed += 1
                print(f"desktop: ok {name} ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception:
                failed += 1
                print(f"desktop: FAILED {name}", flush=True)
                traceback.print_exc(file=sys.stdout)
                try:
                    shot(f"failed-{name}", app.d)
                except Exception:
                    pass
    finally:
        app.close()
        shutil.rmtree(work, ignore_errors=True)
    return passed, failed


if __name__ == "__main__":
    sys.exit(main())
