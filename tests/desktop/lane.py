"""The desktop lane: the real application binary in a real X session (Xvfb,
openbox), its pages driven through WebKitGTK's WebDriver and its native
menus, dialogs and clipboard through the accessibility tree, the X pointer and
keyboard. Runs against the PostgreSQL peer (VELMORINE_PG_*).

    lane.py BUILD_DIR LOG_DIR

Each scenario leaves screenshots in LOG_DIR; the start-up times are printed."""
import json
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
import scenarios_close  # noqa: E402
import scenarios_big_results  # noqa: E402
import scenarios_pages  # noqa: E402
import scenarios_automation_guard  # noqa: E402
import scenarios_install  # noqa: E402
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


def frames(d):
    """Waits until the page has drawn its last change (twice two frames)."""
    for _ in range(2):
        d.run_async("requestAnimationFrame(() => requestAnimationFrame(arguments[0]));")


def owner_driver_env(work, owner=None):
    """What the owner's WebKitWebDriver runs with: the driver guard preloaded
    (its port serves this user only) and the automation token file that
    --automation asks for (this user's alone, in a folder of this user's).
    `owner`: the (uid, gid) the driver runs as, when not the lane's own."""
    folder = os.path.join(work, "automation" if owner is None else f"automation-{owner[0]}")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    token = os.path.join(folder, "token")
    if not os.path.exists(token):
        fd = os.open(token, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(fd, os.urandom(32).hex().encode())
        os.close(fd)
        if owner is not None:
            os.chown(token, *owner)
            os.chown(folder, *owner)
    return {"LD_PRELOAD": DRIVER_GUARD, "VELMORINE_AUTOMATION_TOKEN": token}


DRIVER_GUARD = os.path.join(build, "platform", "gtk", "libvelmorine-driver-guard.so")


def ended(pid):
    """Whether process `pid` has ended: gone, or a zombie with no thread left.
    A process's first thread shows "Z" as soon as it has exited while the
    others still run (and still hold the executable and the data folder)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                return False
        return len(os.listdir(f"/proc/{pid}/task")) <= 1
    except (FileNotFoundError, ProcessLookupError):
        return True


class App:
    """One start of the application on a new data folder, under WebDriver."""
    starts = 0

    def __init__(self, work, args=(), exe=None, extra_env=None, user=(), owner=None):
        """`args`: the command line after --automation; `exe`: started where
        it is (default: a copy of the build's in WORK/bin); `extra_env`:
        variables on top (None removes one); `user`: a command prefix the
        WebDriver, and so the application, runs under, whose (uid, gid) is
        `owner`."""
        self.work = work
        self.exe = exe
        if exe is None:
            os.makedirs(os.path.join(work, "bin"), exist_ok=True)
            self.exe = os.path.join(work, "bin", "velmorine")
            shutil.copy(os.path.join(build, "app", "velmorine"), self.exe)
            # The module its web processes load sits beside it, as in a build.
            if os.path.isdir(os.path.join(build, "app", "web-extension")):
                shutil.copytree(os.path.join(build, "app", "web-extension"), os.path.join(work, "bin", "web-extension"),
                                dirs_exist_ok=True)
        App.starts += 1
        self.log_path = os.path.join(logs, f"application-{App.starts}.log")
        self.log = open(self.log_path, "w")
        port = free_port()
        env = {**os.environ, "VELMORINE_START_TRACE": "1", "GTK_USE_PORTAL": "0",
               "XDG_RUNTIME_DIR": os.path.join(work, "run"), **owner_driver_env(work, owner)}
        self.driver_env = env
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        env = {k: v for k, v in {**env, **(extra_env or {})}.items() if v is not None}
        self.driver_proc = subprocess.Popen([*user, "WebKitWebDriver", f"--port={port}"], stdout=self.log,
                                            stderr=subprocess.STDOUT, env=env, cwd=work)
        self.d = Driver(port)
        try:
            wait_for("the WebDriver", self._driver_up, 20)
            self.launched = time.monotonic()
            self.d.start(self.exe, ["--automation", *args])
        except Exception:
            self.close()
            raise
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
            wait_for("the application to end", lambda: ended(pid), 20)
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


def text_field_menus(app, work):
    """A right click with the X pointer: in a text field the web view's own
    menu, with its editing items and nothing that navigates (its Select All
    selects the field's text); elsewhere on the page no menu at all."""
    p = app.page
    wid = wait_for("the connections window on screen", lambda: xwindow("^Velmorine$"))
    wx, wy, _, _ = geometry(wid)
    native.xdotool("windowactivate", "--sync", wid)
    search = "input[role=searchbox]"
    field = p.find("css", search)["element-6066-11e4-a52e-4f735466cecf"]
    app.d.send_keys(field, "menus")
    r = p.rect(search)
    native.xdotool("mousemove", wx + int(r["x"] + 30), wy + int(r["y"] + r["h"] / 2), "click", 3)
    items = native.wait_menu_open()
    shot("text-field-menu")
    assert "Paste" in items and "Select All" in items, items
    navigating = [i for i in items if i in ("Back", "Forward", "Stop", "Reload", "Inspect Element", "Open Link")]
    assert not navigating, items
    native.choose("Select All")
    native.wait_menu_closed()
    wait_for("the field's text selected", lambda: p.js(
        "const e = document.activeElement; return e.matches(arguments[0]) && e.selectionStart === 0 && e.selectionEnd === 5;",
        search))
    # the page's own area: no menu
    native.xdotool("mousemove", wx + 20, wy + int(r["y"] + r["h"] + 120), "click", 3)
    time.sleep(1.5)
    assert not native.open_menu_items(), native.open_menu_items()
    # Escape in the search field empties it as a person would (a WebDriver clear leaves the page's filter set)
    native.xdotool("mousemove", wx + int(r["x"] + 30), wy + int(r["y"] + r["h"] / 2), "click", 1)
    native.press("Escape")
    wait_for("the search emptied", lambda: p.js("return document.querySelector(arguments[0]).value;", search) == "")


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
    new_connection_form(p, "PostgreSQL", postgres_fields(name))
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


def new_connection_form(p, kind, fields):
    """New Connection → the kind in its native menu → the form, filled in
    with (label, text) pairs."""
    p.click("button", "New Connection")
    native.wait_menu_open()
    native.choose(kind)
    wait_for(f"the {kind} form", lambda: p.value("Name") == f"New {kind}")
    for label, text in fields:
        p.fill(label, text)


def postgres_fields(name):
    return [("Name", name), ("Host", PG["host"]), ("Port", PG["port"]), ("User", "scram_user"),
            ("Password", PG["password"]), ("Database", PG["database"])]


def open_postgres_without_tls(app, name):
    """The connections window's form: a PostgreSQL connection to the peer as
    `velmorine`, TLS off, saved and opened; answers its database window's page."""
    p = app.page
    new_connection_form(p, "PostgreSQL", [("Name", name), ("Host", PG["host"]), ("Port", PG["port"]),
                                          ("User", "velmorine"), ("Database", PG["database"])])
    p.click("button", "Security")
    choose_option(p, "^Velmorine$", "select[aria-label='SSL Mode']", "Disabled")
    p.click("button", "Save")
    p.wait_text(".connection-item", name)
    open_item(p, name)
    app.window(lambda t: "Workspace" in t or name in t)
    return app.page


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


# ------------------------------------------------------- the window's frame

def screen_size():
    w, h = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True).stdout.split()
    return int(w), int(h)


def settle(wid):
    """The window's geometry once it has stopped changing."""
    last = [None]

    def still():
        now = geometry(wid)
        same = now == last[0]
        last[0] = now
        return same and now
    return wait_for("the window to settle", still, 10, 0.2)


def drag(x0, y0, x1, y1, steps=8):
    """A press, a move while held and a release, with the X pointer."""
    native.xdotool("mousemove", x0, y0)
    time.sleep(0.1)
    native.xdotool("mousedown", 1)
    try:
        time.sleep(0.3)  # the window manager takes the pointer over
        for i in range(1, steps + 1):
            native.xdotool("mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.05)
        time.sleep(0.2)
    finally:
        native.xdotool("mouseup", 1)


# Each edge and corner: where on the window it is pressed (fractions of the
# width and height, and a few pixels in from the border), and which way
# moving outwards changes the width and the height.
EDGES = [("north", 0.5, 0, 0, -1), ("south", 0.5, 1, 0, 1), ("west", 0, 0.5, -1, 0), ("east", 1, 0.5, 1, 0),
         ("north-west", 0, 0, -1, -1), ("north-east", 1, 0, 1, -1), ("south-west", 0, 1, -1, 1), ("south-east", 1, 1, 1, 1)]


def edge_point(g, fx, fy, inset):
    x, y, w, h = g
    px = x + inset if fx == 0 else x + w - 1 - inset if fx == 1 else x + int(w * fx)
    py = y + inset if fy == 0 else y + h - 1 - inset if fy == 1 else y + int(h * fy)
    return px, py


def resize_by_edges(wid, minimum):
    """Every edge and corner: the pointer over it shows its resize cursor;
    dragged outwards the size follows the pointer;
    dragged far inwards it stops at the minimum inner size, the opposite
    border staying where it was."""
    min_w, min_h = minimum
    cursors = []
    for name, fx, fy, sx, sy in EDGES:
        inset = 3 if sx and sy else 2  # corners are larger than edges
        g = settle(wid)
        px, py = edge_point(g, fx, fy, inset)
        native.xdotool("mousemove", px, py)
        want_cursor = "".join(part[0] for part in name.split("-")) + "-resize"
        cursor = wait_for(f"the {want_cursor} cursor over the {name} edge", lambda: native.cursor_name() == want_cursor
                          and want_cursor, 5)
        cursors.append(cursor)
        drag(px, py, px + 60 * sx, py + 40 * sy)
        grown = settle(wid)
        want = (g[2] + 60 * abs(sx), g[3] + 40 * abs(sy))
        assert abs(grown[2] - want[0]) <= 2 and abs(grown[3] - want[1]) <= 2, (name, "outwards", g, grown, want)
        # the opposite border stays put
        if sx < 0:
            assert abs((grown[0] + grown[2]) - (g[0] + g[2])) <= 2, (name, g, grown)
        if sy < 0:
            assert abs((grown[1] + grown[3]) - (g[1] + g[3])) <= 2, (name, g, grown)
        px, py = edge_point(grown, fx, fy, inset)
        drag(px, py, px - 500 * sx, py - 400 * sy)
        shrunk = settle(wid)
        if sx:
            assert shrunk[2] == min_w, (name, "inwards", grown, shrunk, minimum)
        else:
            assert shrunk[2] == grown[2], (name, grown, shrunk)
        if sy:
            assert shrunk[3] == min_h, (name, "inwards", grown, shrunk, minimum)
        else:
            assert shrunk[3] == grown[3], (name, grown, shrunk)
        print(f"desktop: the {name} edge resized the window {g[2:]} -> {grown[2:]} -> {shrunk[2:]}")
    print(f"desktop: the cursors over the edges and corners: {', '.join(cursors)}")


def no_resize_while_maximized(p, wid):
    """Maximized, the borders resize nothing: a drag at the right edge leaves
    the window as it is."""
    p.invoke("shell:window_toggle_maximize")
    wait_for("the window maximized", lambda: p.invoke("shell:window_is_maximized") == {"ok": True})
    full = settle(wid)
    px, py = edge_point(full, 1, 0.5, 2)
    drag(px, py, px - 200, py)
    assert settle(wid) == full, (full, geometry(wid))
    assert p.invoke("shell:window_is_maximized") == {"ok": True}


def title_bar_click(p, wid):
    """A press and a release on the title bar back to back: the window stays
    where it was, and the pointer moving afterwards takes nothing along."""
    before = settle(wid)
    bar = p.rect("[data-testid=window-title]")
    x, y = before[0] + int(bar["x"] + 8), before[1] + int(bar["y"] + bar["h"] / 2)
    native.xdotool("mousemove", x, y, "click", 1)
    # the page's move request (sent on the press) is answered before this one
    p.invoke("shell:window_is_maximized")
    for _ in range(5):
        native.xdotool("mousemove_relative", "--", 40, 30)
    assert settle(wid) == before, (before, geometry(wid))


def frame_shots(app, p, wid, name):
    """The window at its size and maximized, as a person first sees it."""
    shot(f"{name}-default-size", app.d)
    p.invoke("shell:window_toggle_maximize")
    wait_for("the window maximized", lambda: p.invoke("shell:window_is_maximized") == {"ok": True})
    settle(wid)
    shot(f"{name}-maximized", app.d)
    p.invoke("shell:window_toggle_maximize")
    wait_for("the window restored", lambda: p.invoke("shell:window_is_maximized") == {"ok": False})
    settle(wid)


def connections_window_frame(app, work):
    """The connections window: centred on the screen, a click on its title bar
    leaves it in place, its borders resize it (its default size is its
    minimum), but not while maximized."""
    app.window(lambda t: t.startswith("Velmorine"))
    p = app.page
    wid = wait_for("the connections window on screen", lambda: xwindow("^Velmorine$"))
    sw, sh = screen_size()
    x, y, w, h = settle(wid)
    assert (w, h) == (660, 440), (w, h)
    assert abs(x + w / 2 - sw / 2) <= 2 and abs(y + h / 2 - sh / 2) <= 2, ("centred", (x, y, w, h), (sw, sh))
    frame_shots(app, p, wid, "connections")
    title_bar_click(p, wid)
    resize_by_edges(wid, (660, 440))
    no_resize_while_maximized(p, wid)
    p.invoke("shell:window_toggle_maximize")
    wait_for("the window restored", lambda: p.invoke("shell:window_is_maximized") == {"ok": False})


def database_window_frame(app, work):
    """The database window opened from the connections window: inside the
    screen, centred on the connections window's monitor; its borders resize
    it down to 780 x 420 and no further; a click on its title bar leaves it
    in place."""
    app.window(lambda t: "notes-" in t)
    p = app.page
    wid = wait_for("the database window on screen", lambda: xwindow("notes-"))
    sw, sh = screen_size()
    x, y, w, h = settle(wid)
    assert (w, h) == (900, 600), (w, h)
    assert 0 <= x and 0 <= y and x + w <= sw and y + h <= sh, ("inside the screen", (x, y, w, h), (sw, sh))
    assert abs(x + w / 2 - sw / 2) <= 2 and abs(y + h / 2 - sh / 2) <= 2, ("centred", (x, y, w, h), (sw, sh))
    frame_shots(app, p, wid, "database")
    title_bar_click(p, wid)
    resize_by_edges(wid, (780, 420))
    no_resize_while_maximized(p, wid)
    p.invoke("shell:window_toggle_maximize")
    wait_for("the window restored", lambda: p.invoke("shell:window_is_maximized") == {"ok": False})
    settle(wid)


def new_windows_cascade(app, work):
    """Two more database windows opened from a database window: the first
    centred on the screen (a step aside if a window is there already), the
    next a step down and to the right of it, both inside the screen."""
    app.window(lambda t: "notes-" in t)
    p = app.page
    sw, sh = screen_size()
    placed = []
    for n in (1, 2):
        name = f"cascade-{n}-{run_id}"
        answer = p.d.run_async(
            "const done = arguments[arguments.length - 1];"
            "const c = JSON.parse(window.__CONNECTION); c.cid = arguments[0]; c.name = arguments[1];"
            "window.__VELMORINE_IPC__.invoke('new_database_window', {connection: c, closeConnectionsWindow: false, reopenIfExists: false})"
            ".then((v) => done({ok: v}), (e) => done({error: String(e)}));", f"lane-cascade-{n}-{run_id}", name)
        assert "error" not in answer, answer
        wid = wait_for(f"the window {name} on screen", lambda: xwindow(name), 30)
        placed.append(settle(wid))
    (x1, y1, w1, h1), (x2, y2, w2, h2) = placed
    # centred, or a step aside when the database window is still there
    cx, cy = (sw - w1) // 2, (sh - h1) // 2
    assert (x1 - cx, y1 - cy) in [(0, 0), (32, 32)], ("centred", placed[0], (cx, cy))
    assert (x2 - x1, y2 - y1) == (32, 32), ("a step aside", placed)
    for x, y, w, h in placed:
        assert 0 <= x and 0 <= y and x + w <= sw and y + h <= sh, ("inside the screen", (x, y, w, h))
    app.window(lambda t: f"cascade-2-{run_id}" in t)
    frames(app.d)
    shot("cascaded-windows")
    for n in (1, 2):
        name = f"cascade-{n}-{run_id}"
        wid = xwindow(name)
        app.window(lambda t: name in t)
        try:
            app.page.invoke("shell:window_close")
        except WebDriverError:
            pass  # the page went with its window before the answer was read
        wait_for(f"the window {name} to go", lambda: xwindow(name) is None)


def web_processes(app):
    """The web engine's page processes under the application."""
    found = []
    apps = app._children()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm") as f:
                comm = f.read().strip()
        except OSError:
            continue
        if int(fields[1]) in apps and comm.startswith("WebKitWebProces") and fields[0] != "Z":
            found.append(int(entry))
    return found


def process_age(pid):
    """Seconds since the process started."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            started = int(f.read().rsplit(")", 1)[1].split()[19]) / os.sysconf("SC_CLK_TCK")
        with open("/proc/uptime") as f:
            return float(f.read().split()[0]) - started
    except (OSError, ValueError, IndexError):
        return 0


def crash_pages(app):
    """SIGSEGV to every page process of the application, until each has gone
    (the script engine's own handler takes the first one sent by kill)."""
    # only processes past their start: one killed while it is being started
    # takes the web engine's UI side down (an abort in WebKit itself)
    victims = wait_for("a web process under the application", lambda: [
        pid for pid in web_processes(app) if process_age(pid) > 1.5], 30)
    for pid in victims:
        def gone():
            try:
                os.kill(pid, signal.SIGSEGV)
            except ProcessLookupError:
                return True
            return ended(pid)
        wait_for(f"the web process {pid} to crash", gone, 20, 0.3)


def page_keeps_crashing(app, work):
    """A page that keeps ending is not loaded again forever: the window keeps
    a close button of its own, which closes it (the connections window, the
    only one: the application ends)."""
    app.window(lambda t: t.startswith("Velmorine"))
    wid = wait_for("the connections window on screen", lambda: xwindow("^Velmorine$"))
    log = lambda: open(app.log_path).read()  # noqa: E731
    for _ in range(4):
        ended = log().count("velmorine: the page of window connections ended")
        # a page process killed while it is still starting takes the web
        # engine's UI side down with it: each time the page is back first
        if ended:
            wait_for("the page loaded again", lambda: log().count(
                "velmorine: the page of window connections is loaded again") >= ended, 30)
        crash_pages(app)
        wait_for("the shell to see the page end", lambda: log().count("velmorine: the page of window connections ended") > ended, 30)
        if "keeps ending" in log():
            break
    assert "keeps ending" in open(app.log_path).read()
    button = wait_for("the window's own Close", lambda: next(iter(native.find_nodes(
        lambda n: n.getRole() == native.pyatspi.ROLE_PUSH_BUTTON and n.name == "Close" and native._showing(n))), None), 20)
    assert next(iter(native.find_nodes(lambda n: "is not loaded again" in (n.name or "") and native._showing(n))), None), \
        "the window says why its page is gone"
    shot("page-gone-close")
    x, y = native._center(button)
    native.xdotool("mousemove", x, y, "click", 1)
    visible = lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],  # noqa: E731
                                     capture_output=True, text=True).stdout.split()
    wait_for("the window to go", lambda: wid not in visible())


class Attached:
    """A second WebDriver (--target) on the application's automation port."""
    def __init__(self, address, user=()):
        self.port = free_port()
        env = {**os.environ, "HOME": "/tmp"} if user else {**os.environ, "LD_PRELOAD": DRIVER_GUARD}
        self.proc = subprocess.Popen([*user, "WebKitWebDriver", f"--port={self.port}", f"--target={address}"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd="/", env=env)
        self.d = Driver(self.port)
        wait_for("the WebDriver", lambda: _listening(self.port), 20)

    def close(self):
        self.d.quit()
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def automation_address(app):
    apps = app._children()
    assert apps
    with open(f"/proc/{apps[0]}/environ", "rb") as f:
        env = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
    return env[b"WEBKIT_INSPECTOR_SERVER"].decode()


def attach_driver(app):
    a = Attached(automation_address(app))
    a.d.attach()
    return a


def look_for_window(d, pick, timeout=30):
    def look():
        for h in d.handles():
            try:
                d.switch_to(h)
                if pick(d.run("return document.title;")):
                    return h
            except WebDriverError:
                continue
        return None
    return wait_for("a window", look, timeout)


def page_nodes(keep):
    """Nodes of the accessibility tree, the pages' own included."""
    out = []

    def walk(node, depth=0):
        if node is None or depth > 60:
            return
        try:
            if keep(node):
                out.append(node)
            for i in range(node.childCount):
                walk(node.getChildAtIndex(i), depth + 1)
        except Exception:  # a node that went away while walking
            pass
    # the pages' trees come from their own processes, as applications of
    # their own beside the shell's
    desktop = native.pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        walk(desktop.getChildAtIndex(i))
    return out


def says(node, text):
    return text in (node.name or "") or text in (native._text(node) or "")


def page_crash(app, work):
    """The web process of the database window dies (SIGSEGV): the page comes
    back by itself in the same window, with a notice of what happened and
    its connection still open (the tree lists its table again), and its
    title bar's Close works under the X pointer. The WebDriver's session
    ends with the page's process; a second driver attaches to the running
    application to read the page."""
    app.window(lambda t: "notes-" in t)
    wid = wait_for("the database window on screen", lambda: xwindow("notes-"))
    # only the database window is open (its page processes are the only ones)
    assert len(app.d.handles()) == 1, app.d.handles()
    before = open(app.log_path).read().count("loading it again")
    crash_pages(app)
    wait_for("the shell to load the page again", lambda: open(app.log_path).read().count("loading it again") > before, 30)
    # a new session with the running application, as its own user
    attached = attach_driver(app)
    try:
        p = Page(attached.d)
        look_for_window(attached.d, lambda t: "notes-" in t)
        notice = wait_for("the notice", lambda: p.text_of("[data-testid=page-recovered]"), 40)
        assert "stopped working unexpectedly" in notice, notice
        p.find("css", "[data-table=notes]", timeout=40)
        # the new page process's first frames on screen, then the screenshot
        frames(attached.d)
        shot("page-crash-recovered", attached.d)
        p.click("css", "[data-testid=page-recovered] button")
        p.gone("css", "[data-testid=page-recovered]")
        r = p.rect("header.titlebar button[aria-label=Close]")
    finally:
        attached.close()
    assert xwindow("notes-") == wid, "the same window"
    # Close, as a person does it: the title bar's button under the X pointer
    wx, wy, _, _ = settle(wid)
    x, y = wx + int(r["x"] + r["w"] / 2), wy + int(r["y"] + r["h"] / 2)
    built = app.trace_count("connections", "created")
    native.xdotool("mousemove", x, y, "click", 1)
    visible = lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],  # noqa: E731
                                     capture_output=True, text=True).stdout.split()
    wait_for("the database window to go", lambda: wid not in visible())
    wait_for("the connections window built again", lambda: app.trace_count("connections", "created") > built)


def automation_own_user_only(app, work):
    """Under --automation the application says so on standard error, and its
    automation port serves only the user who started it: another user's
    connection is closed at once, and that user's WebDriver gets no session."""
    log = open(app.log_path).read()
    assert f"velmorine: automation is on: only user {os.getuid()} can drive this application" in log, log[-2000:]
    if os.getuid() != 0:
        print("desktop: another user's connection not tried: acting as another user needs root")
        return
    address = automation_address(app)
    host, port = address.rsplit(":", 1)
    other = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    probe = ("import socket\n"
             f"s = socket.create_connection(({host!r}, {port}), timeout=10)\n"
             "s.sendall(b'x' * 16)\n"
             "try:\n    print(repr(s.recv(100)))\nexcept ConnectionResetError:\n    print('reset')\n")
    out = subprocess.run(other + ["/usr/bin/python3", "-c", probe], capture_output=True, text=True, timeout=30, cwd="/")
    assert out.stdout.strip() in ("b''", "reset"), (out.stdout, out.stderr)
    wait_for("the refusal in the log", lambda: "refused a connection from user 65534" in open(app.log_path).read(), 10)
    # another user's WebDriver pointed at the application's port: refused the same way
    refusals = lambda: open(app.log_path).read().count("refused a connection from user 65534")  # noqa: E731
    before = refusals()
    stranger = Attached(address, user=other)
    try:
        stranger.d.attach(timeout=15)
        raise AssertionError("another user's WebDriver opened a session")
    except (WebDriverError, OSError, ValueError) as e:
        print(f"desktop: another user's WebDriver got no session: {str(e)[:120]}")
    finally:
        stranger.close()
    assert refusals() > before, "the other user's WebDriver was turned away by the check"
    # the application's own user still drives it
    assert app.page.js("return document.title;")


# ------------------------------------------------------- the workspace's tabs

SIZES = ("default-size", "maximized")
WORKSPACE = f"Lane Tabs {run_id}"
KEY_VALUE = f"Lane Redis {run_id}"
SHORT = f"lane_short_{run_id}"  # 11 rows: a result that leaves the grid's lower part empty when maximized
LONG = f"lane_long_{run_id}"  # 250 rows: more than one page
ACTIVE = ".ws-tab-panel:not([hidden]) "
AI_BUTTON = "AI Assistant (Shift+Ctrl+I)"
REDIS = {k: os.environ.get(f"VELMORINE_REDIS_{k.upper()}", "") for k in ("host", "port", "user", "password")}


def redis_cli(*args):
    return subprocess.run(["redis-cli", "-h", REDIS["host"], "-p", REDIS["port"], "--user", REDIS["user"],
                           "--pass", REDIS["password"], "--no-auth-warning", *args],
                          check=True, capture_output=True, text=True).stdout.rstrip("\n")


def window_size(p, wid, size):
    """The window at its default size or maximized (the whole screen), settled."""
    want = size == "maximized"
    if p.invoke("shell:window_is_maximized") != {"ok": want}:
        p.invoke("shell:window_toggle_maximize")
        wait_for(f"the window {size}", lambda: p.invoke("shell:window_is_maximized") == {"ok": want})
    g = settle(wid)
    assert g[2:] == (screen_size() if want else (900, 600)), (size, g)
    frames(p.d)
    return g


def open_table(table):
    return lambda p: p.click("css", f"[data-table={table}]")


def edit_table(table):
    def open_(p):
        p.right_click(f"[data-table={table}]")
        native.wait_menu_open()
        native.choose("Edit Table")
        native.wait_menu_closed()
    return open_


def from_menu(label, entry):
    """A tab opened from a sidebar menu (the schema's, the key list's)."""
    def open_(p):
        p.click("button", label)
        native.wait_menu_open()
        native.choose(entry)
        native.wait_menu_closed()
    return open_


def open_key(key):
    """A key found with the key list's search field, then clicked."""
    def open_(p):
        # typed with the keyboard: WebDriver's own keys reach the page as ";" for ":"
        p.click("field", "Search...")
        native.press("ctrl+a")
        native.type_text(key)
        p.click("css", ".ws-row", key, timeout=30)
    return open_


# Every kind of tab, as a person opens it, and what its view shows once ready.
SQL_TABS = [
    ("query", lambda p: p.click("button", "New Query"), "[data-testid=query-tab] .monaco-editor"),
    ("table", open_table(SHORT), "[data-testid=grid-footer]"),
    ("structure", edit_table(SHORT), "[data-testid=table-edit-view]"),
    ("create-table", from_menu("Menu", "New Table"), "[data-testid=table-create-view]"),
    ("schema-manager", from_menu("Menu", "Schema Manager"), "[data-testid=schema-manager]"),
    ("dashboard", from_menu("Menu", "Dashboard"), "[data-testid=dashboard]"),
    ("function-manager", from_menu("Menu", "Function Manager"), "[data-testid=function-manager]"),
    ("trigger-manager", from_menu("Menu", "Trigger Manager"), "[data-testid=trigger-manager]"),
    ("extension-manager", from_menu("Menu", "Extension Manager"), "[data-testid=extension-manager]"),
]
KV_KEY = f"lane:key:{run_id}"
KV_VALUE = "Hello, World! (1 + 1) = 2 at {size}?"
KV_TABS = [
    ("key-console", from_menu("Menu", "Console"), "[data-testid=kv-console]"),
    ("key-detail", open_key(KV_KEY), "[data-testid=kv-detail]"),
]


class Workspace:
    """A database window: its tabs opened as a person does it the first
    time and picked from the tab strip later, and the X pointer on its page."""
    tab_keys = {}  # (window, kind) → the tab's key, for the scenarios of one start

    def __init__(self, app, name, kinds):
        app.window(lambda t: name in t)
        self.p, self.name = app.page, name
        self.kinds = {kind: (opener, ready) for kind, opener, ready in kinds}
        self.wid = wait_for(f"the window {name} on screen", lambda: xwindow(name))

    def show(self, kind, timeout=40):
        opener, ready = self.kinds[kind]
        key = Workspace.tab_keys.get((self.name, kind))
        tab = f'[role=tab][data-key="{key}"]'
        # the strip scrolls sideways: a person brings the tab into view first
        if key is not None and self.p.js("const t = H.css(arguments[0]); t?.scrollIntoView({inline: 'nearest'}); return !!t;", tab):
            self.p.click("css", tab)
        else:
            opener(self.p)
        Workspace.tab_keys[(self.name, kind)] = wait_for(f"the {kind} tab's view", lambda: self.p.js(
            "const tab = H.css('[role=tab][aria-selected=true]');"
            "return !!H.css(arguments[0]) && tab?.dataset.key;", ACTIVE + ready), timeout)
        frames(self.p.d)

    def open_keys(self):
        return self.p.js("return [...document.querySelectorAll('[role=tab]')].map((t) => t.dataset.key);")

    def chat(self, shown):
        # Whether the panel is open is the workspace's: its code may still be
        # coming when the window shows it open.
        if bool(self.p.js("return H.css('main[data-chat-panel]')?.dataset.chatPanel === 'open';")) != shown:
            self.p.click("button", AI_BUTTON)
        wait_for("the AI panel", lambda: bool(self.p.js("return !!H.css('[data-testid=chat-panel]');")) == shown)
        frames(self.p.d)

    def click_at(self, x, y, clicks=1):
        """A click (or a double click) of the X pointer at page coordinates."""
        native.xdotool("windowactivate", "--sync", self.wid)
        wx, wy, _, _ = geometry(self.wid)
        native.xdotool("mousemove", wx + int(x), wy + int(y), "click", "--repeat", clicks, "--delay", 120, 1)

    def screen_rect(self, css):
        """An element's rectangle in screen coordinates."""
        r = self.p.rect(css)
        wx, wy, _, _ = geometry(self.wid)
        return wx + r["x"], wy + r["y"], r["w"], r["h"]

    def click(self, css, clicks=1):
        r = self.p.rect(css)
        self.click_at(r["x"] + r["w"] / 2, r["y"] + r["h"] / 2, clicks)

    def value(self, css):
        return self.p.js("return H.css(arguments[0])?.value ?? null;", css)

    def edit_cell(self, row, col, text):
        """A cell's editor opened with a double click, its text replaced by
        typing, Enter for "Ok"."""
        self.click_at(*grid_cell(self.p, row, col), clicks=2)
        self.p.find("css", ACTIVE + "[data-testid=cell-editor-text]")
        native.press("ctrl+a")
        native.type_text(text)
        native.press("Return")
        self.p.gone("css", ACTIVE + "[data-testid=cell-editor]")


# A code editor's lines as it draws them, top to bottom (a long line wrapped
# at the editor's width is drawn as several).
EDITOR_LINES = """
const lines = [...document.querySelectorAll(arguments[0] + ' .view-lines .view-line')];
return lines.map((l) => [parseFloat(l.style.top), l.textContent.replace(/\\u00a0/g, ' ')])
  .sort((a, b) => a[0] - b[0]).map((l) => l[1]);
"""
QUERY_EDITOR = ACTIVE + "[data-testid=query-tab]"
WIDGET_EDITOR = ACTIVE + "[data-testid=widget-editor-sql]"


def focus_query_editor(ws):
    ws.show("query")
    ws.click(QUERY_EDITOR + " .monaco-editor .view-lines")


def query_stored(ws):
    """The editor's text as the tab stores it (2 s after the last key)."""
    answer = ws.p.invoke("query_content", {"qid": Workspace.tab_keys[(ws.name, "query")]})
    return answer.get("ok", answer)


def query_drawn(ws, text):
    drawn = ws.p.js(EDITOR_LINES, QUERY_EDITOR)
    if "".join(drawn) != text.replace("\n", ""):
        return f"the editor draws {drawn}"


def focus_widget_editor(ws):
    """The SQL editor of a new dashboard widget, over the dashboard's canvas."""
    ws.show("dashboard")
    if not ws.p.js("return !!H.css(arguments[0]);", WIDGET_EDITOR):
        ws.p.click("css", ACTIVE + "[data-testid=new-widget]")
        native.wait_menu_open()
        native.choose("Table")
        native.wait_menu_closed()
        # The editor is drawn before the new widget's source (two empty
        # lines) is copied into it; keys sent in between, quicker than any
        # person, would land before that source.
        wait_for("the new widget's source in its editor", lambda: widget_editor_text(ws) == "\n\n", 20)
    ws.p.find("css", WIDGET_EDITOR + " .monaco-editor")
    ws.click(WIDGET_EDITOR + " .monaco-editor .view-lines")


def widget_editor_text(ws):
    return "\n".join(ws.p.js(EDITOR_LINES, WIDGET_EDITOR))


def widget_editor_closed(ws, text):
    ws.p.click("css", ACTIVE + "[data-testid=widget-editor-close]")
    ws.p.gone("css", WIDGET_EDITOR)


def focus_where(ws):
    ws.show("table")
    ws.click(ACTIVE + "[data-testid=where-text]")


def where_text(ws):
    return ws.value(ACTIVE + "[data-testid=where-text]")


def where_applied(ws, text):
    """Enter applies the filter: the field keeps it, Apply goes."""
    native.press("Return")
    try:
        wait_for("the filter applied", lambda: where_text(ws) == text and ws.p.js(
            "return !H.css(arguments[0]);", ACTIVE + "[data-testid=where-apply]"), 10)
    except TimeoutError:
        return f"Enter left the field {where_text(ws)!r} with Apply still offered"


def focus_cell_editor(ws):
    ws.show("table")
    ws.click_at(*grid_cell(ws.p, 2, 1), clicks=2)
    ws.p.find("css", ACTIVE + "[data-testid=cell-editor-text]")


def cell_editor_text(ws):
    return ws.value(ACTIVE + "[data-testid=cell-editor-text]")


def cell_editor_closed(ws, text):
    native.press("Escape")
    ws.p.gone("css", ACTIVE + "[data-testid=cell-editor]")


def focus_chat_input(ws):
    ws.chat(True)
    ws.click("[data-testid=chat-input]")


def chat_input_text(ws):
    return ws.value("[data-testid=chat-input]")


def focus_console(ws):
    ws.show("key-console")
    ws.click(ACTIVE + "input[aria-label=Command]")


def console_text(ws):
    return ws.value(ACTIVE + "input[aria-label=Command]")


def console_ran(ws, text):
    """Enter sends the line as typed: its card shows it, Redis holds the value."""
    native.press("Return")
    try:
        wait_for("the command's card", lambda: ws.p.js(
            "return [...document.querySelectorAll(arguments[0])].some((c) => c.dataset.state !== 'running'"
            " && c.querySelector('[data-testid=kv-card-command]')?.textContent === arguments[1]);",
            ACTIVE + "[data-testid=kv-card]", text), 20)
    except TimeoutError:
        return f"no card shows the command; the console reads {ws.p.text_of(ACTIVE + '[data-testid=kv-console-tasks]')!r}"
    value = text.split('" "', 1)[1][:-1]
    if redis_cli("GET", KV_KEY) != value:
        return f"Redis holds {redis_cli('GET', KV_KEY)!r}"


# Each text surface: how a person puts the caret there, how the page reads
# what it holds, what the key that ends the typing does, the key that starts
# a new line in it (Shift+Enter where Enter sends or confirms), and a text
# with spaces, punctuation, capitals and shifted signs ({size} names the
# window's size, so that each size's text is new to the field).
TYPING = [
    ("query editor", focus_query_editor, query_stored, query_drawn, "Return",
     "SELECT 'Hi, there!' AS \"Greeting\", 40 + 2;\n-- (Done at {size}?) Yes & no: 100% sure."),
    ("dashboard's SQL editor", focus_widget_editor, widget_editor_text, widget_editor_closed, "Return",
     "SELECT 'a, b!' AS \"X\";\n-- Ok at {size}? (1 + 1)"),
    ("WHERE field", focus_where, where_text, where_applied, None, "name <> 'A, \"b\" at {size}!' OR id > 0"),
    ("cell editor", focus_cell_editor, cell_editor_text, cell_editor_closed, "shift+Return",
     "Line One: \"quoted\", 50% off at {size}!\nLine Two (#2) & more?"),
    ("chat input", focus_chat_input, chat_input_text, None, "shift+Return",
     "Hello, AI! What's new at {size}?\nShow me: SELECT * FROM \"T\";"),
]
KV_TYPING = [
    ("key console", focus_console, console_text, console_ran, None, f'SET "{KV_KEY}" "{KV_VALUE}"'),
]


def type_into(ws, surfaces, size):
    """Each surface typed into with X key events; what it holds afterwards
    that differs from what was typed, per surface."""
    wrong = []
    for name, focus, read, finish, newline, text in surfaces:
        text = text.replace("{size}", size)
        focus(ws)
        native.press("ctrl+a")
        native.type_lines(text, newline)
        typed = time.monotonic()
        try:
            wait_for(f"the {name} to hold the text", lambda: read(ws) == text, 15)
            print(f"desktop: {size}: the {name} held the text {time.monotonic() - typed:.1f} s after the last key")
        except TimeoutError:
            wrong.append(f"{size}: the {name} holds {read(ws)!r}; typed {text!r}")
        shot("typed-" + "".join(c if c.isalnum() else "-" for c in name) + f"-{size}", ws.p.d)
        problem = finish(ws, text) if finish else None
        if problem:
            wrong.append(f"{size}: the {name}: {problem}")
    for line in wrong:
        print(f"desktop: {line}", flush=True)
    return wrong


def every_tab_typing(app, work):
    """A database window with a tab of every kind and the AI panel, and a
    Redis window with key detail and key console, each at the window's
    default size and maximized: every tab shows its view, and text typed
    with the keyboard (X key events) into the query editor, the dashboard's
    SQL editor, the WHERE field, a cell editor, the chat input and the key
    console is held exactly as typed, the Dashboard having been opened
    before."""
    for old in psql("SELECT tablename FROM pg_tables WHERE tablename ~ '^lane_(short|long)_'"):
        psql(f"DROP TABLE public.{old}")
    for table, rows in ((SHORT, 11), (LONG, 250)):
        psql(f"CREATE TABLE public.{table} (id int PRIMARY KEY, name text);"
             f"INSERT INTO public.{table} SELECT n, 'row ' || n FROM generate_series(1, {rows}) n;"
             f"ALTER TABLE public.{table} OWNER TO scram_user;")
    redis_cli("DEL", KV_KEY)
    app.window(lambda t: t.startswith("Velmorine"))
    p = app.page
    for kind, fields in (("PostgreSQL", postgres_fields(WORKSPACE)),
                         ("Redis", [("Name", KEY_VALUE), ("Host", REDIS["host"]), ("Port", REDIS["port"]),
                                    ("User", REDIS["user"]), ("Password", REDIS["password"])])):
        new_connection_form(p, kind, fields)
        p.click("button", "Save")
        p.wait_text(".connection-item", fields[0][1])
    open_item(p, WORKSPACE)
    ws = Workspace(app, WORKSPACE, SQL_TABS)
    ws.p.find("css", f"[data-table={SHORT}]", timeout=40)
    wrong = []
    for size in SIZES:
        window_size(ws.p, ws.wid, size)
        for kind, _, _ in SQL_TABS:
            ws.show(kind)
            shot(f"tab-{kind}-{size}", app.d)
        ws.chat(True)
        shot(f"ai-chat-{size}", app.d)
        wrong += type_into(ws, TYPING, size)
        ws.chat(False)
    window_size(ws.p, ws.wid, "default-size")

    # The key-value window, opened from the connections window.
    ws.p.click("button", "Manage Connections")
    app.window(lambda t: t.startswith("Velmorine"))
    app.page.wait_text(".connection-item", KEY_VALUE)
    open_item(app.page, KEY_VALUE)
    kv = Workspace(app, KEY_VALUE, KV_TABS)
    for size in SIZES:
        window_size(kv.p, kv.wid, size)
        kv.show("key-console")
        wrong += type_into(kv, KV_TYPING, size)
        shot(f"tab-key-console-{size}", app.d)
        kv.show("key-detail")
        # a detail tab keeps its answer until its refresh button reads the key again
        kv.p.click("css", ACTIVE + "[data-testid=kv-detail] button[aria-label=Refresh]")
        # the Text view of a Redis value: the value's record as JSON
        shown = json.dumps({"type": "string", "value": KV_VALUE.replace("{size}", size)}, indent=2)
        try:
            wait_for("the key's value", lambda: kv.value(ACTIVE + "[data-testid=kv-value-text]") == shown, 10)
        except TimeoutError:
            wrong.append(f"{size}: the key detail shows {kv.value(ACTIVE + '[data-testid=kv-value-text]')!r}")
        shot(f"tab-key-detail-{size}", app.d)
    window_size(kv.p, kv.wid, "default-size")
    try:
        kv.p.invoke("shell:window_close")
    except WebDriverError:
        pass  # the page went with its window before the answer was read
    wait_for("the Redis window to go", lambda: xwindow(KEY_VALUE) is None)
    assert not wrong, "\n".join(wrong)


# The commit bar's three buttons.
COMMIT_BAR = [("View SQL", "[data-testid=commit-view-sql]"), ("Discard Changes", "[data-testid=commit-discard]"),
              ("✓", "[data-testid=commit-button]")]


def commit_bar_sizes(app, work):
    """A cell of a short table (11 rows) edited at the window's default size
    and maximized: the commit bar's buttons are drawn on the screen (the
    pixels in their rectangles change when the bar comes), and its ✓ pressed
    with the X pointer commits the edit, as psql sees it."""
    ws = Workspace(app, WORKSPACE, SQL_TABS)
    wrong = []
    for row, size in enumerate(SIZES):
        window_size(ws.p, ws.wid, size)
        ws.show("table")
        ws.p.gone("css", ACTIVE + "[data-testid=commit-card]")
        frames(ws.p.d)
        before = native.screen()
        text = f"Committed at {size}, row {row + 1}!"
        ws.edit_cell(row, 1, text)
        ws.p.find("css", ACTIVE + "[data-testid=commit-card]")
        frames(ws.p.d)
        rects = {label: ws.screen_rect(ACTIVE + css) for label, css in COMMIT_BAR}
        shares = {}

        def drawn():
            now = native.screen()
            shares.update({label: round(native.changed_share(before, now, *r), 3) for label, r in rects.items()})
            return all(share >= 0.04 for share in shares.values())
        try:
            wait_for("the commit bar on the screen", drawn, 5, 0.5)
        except TimeoutError:
            wrong.append(f"{size}: the commit bar is laid out ({rects}) but not drawn: share of changed pixels {shares}")
        print(f"desktop: {size}: the commit bar's buttons changed {shares} of their pixels")
        shot(f"commit-bar-{size}", app.d)
        ws.click(ACTIVE + "[data-testid=commit-button]")
        try:
            wait_for("the committed edit", lambda: psql(f"SELECT count(*) FROM public.{SHORT} WHERE name = $${text}$$")
                     == ["1"], 20)
        except TimeoutError:
            wrong.append(f"{size}: pressing ✓ committed nothing")
    window_size(ws.p, ws.wid, "default-size")
    assert not wrong, "\n".join(wrong)


# The sidebar header's connect state, each one the page went through.
WATCH_PHASES = """
window.__phases = [];
const note = () => {
  const phase = document.querySelector('.ws-sidebar-header')?.dataset.phase;
  if (phase && window.__phases.at(-1) !== phase) window.__phases.push(phase);
};
note();
window.__phaseWatch?.disconnect();
window.__phaseWatch = new MutationObserver(note);
window.__phaseWatch.observe(document.body, {subtree: true, childList: true, attributes: true, attributeFilter: ['data-phase']});
"""


def table_state(ws):
    """What a person sees of the table view's filter, page and pending edit."""
    ws.p.click("css", ACTIVE + "[data-testid=commit-view-sql]")
    # (spaces drawn as no-break spaces once the statements are coloured)
    sql = wait_for("the commit's statements", lambda: ws.p.text_of(ACTIVE + "[data-testid=commit-sql]")).replace("\xa0", " ")
    ws.p.click("css", ACTIVE + "[data-testid=commit-view-sql]")
    return {"filter": where_text(ws), "applied": not ws.p.js("return !!H.css(arguments[0]);", ACTIVE + "[data-testid=where-apply]"),
            "page": ws.p.text_of(ACTIVE + "[data-testid=pager-range]"), "pending": sql}


FILTERS = ["name LIKE 'row %' AND id > 20", "id >= 30 OR name = 'x, \"y\"!'"]


def reconnect_keeps_tabs(app, work):
    """The window reconnected through its Database menu (the current
    database chosen again) at its default size and maximized, with a table
    view filtered, on its second page and with a pending edit: every open
    tab shows its view again, the table view keeps filter, page and edit,
    and its commit then lands, as psql sees it."""
    ws = Workspace(app, WORKSPACE, SQL_TABS + [("long table", open_table(LONG), "[data-testid=grid-footer]")])
    wrong = []
    for n, size in enumerate(SIZES):
        window_size(ws.p, ws.wid, size)
        ws.show("long table")
        if ws.p.js("return !!H.css(arguments[0]);", ACTIVE + "[data-testid=where-clear]"):
            ws.p.click("css", ACTIVE + "[data-testid=where-clear]")
        ws.click(ACTIVE + "[data-testid=where-text]")
        native.type_text(FILTERS[n])
        native.press("Return")
        wait_for("the filter applied", lambda: not ws.p.js("return !!H.css(arguments[0]);", ACTIVE + "[data-testid=where-apply]"))
        first_page = wait_for("the first page", lambda: ws.p.text_of(ACTIVE + "[data-testid=pager-range]"))
        ws.p.click("css", ACTIVE + "[data-testid=pager-next]")
        wait_for("the second page", lambda: ws.p.text_of(ACTIVE + "[data-testid=pager-range]") != first_page)
        ws.p.find("css", ACTIVE + "[data-testid=grid-canvas-container]")
        text = f"Kept over a reconnect, {size}!"
        ws.edit_cell(0, 1, text)
        ws.p.find("css", ACTIVE + "[data-testid=commit-card]")
        before = table_state(ws)
        tabs = ws.open_keys()
        shot(f"before-reconnect-{size}", app.d)

        ws.p.js(WATCH_PHASES)
        ws.p.click("button", "Database")
        current = wait_for("the database list", lambda: ws.p.js(
            "return [...document.querySelectorAll('.ws-menu [role=menuitem]')].find((b) => b.innerText.trim() === arguments[0]) ?? null;",
            PG["database"]))
        app.d.click(current["element-6066-11e4-a52e-4f735466cecf"])
        wait_for("the reconnect", lambda: ws.p.js("return window.__phases.includes('connecting') && window.__phases.at(-1) === 'connected';"), 30)
        frames(ws.p.d)
        shot(f"after-reconnect-{size}", app.d)
        if ws.open_keys() != tabs:
            wrong.append(f"{size}: the tabs {tabs} became {ws.open_keys()}")
        after = table_state(ws) if ws.p.js("return !!H.css(arguments[0]);", ACTIVE + "[data-testid=commit-card]") else \
            {"filter": where_text(ws), "applied": None, "page": ws.p.text_of(ACTIVE + "[data-testid=pager-range]"), "pending": None}
        for what in before:
            if after[what] != before[what]:
                wrong.append(f"{size}: after the reconnect the table view's {what} is {after[what]!r}, was {before[what]!r}")
        # every other open tab shows its view again
        for kind, _, _ in SQL_TABS:
            if (WORKSPACE, kind) in Workspace.tab_keys:
                try:
                    ws.show(kind, timeout=20)
                except TimeoutError:
                    wrong.append(f"{size}: after the reconnect the {kind} tab shows "
                                 f"{(ws.p.text_of(ACTIVE.strip()) or '')[:80]!r}")
        ws.show("long table")
        if after["pending"] is not None:
            ws.click(ACTIVE + "[data-testid=commit-button]")
            try:
                wait_for("the committed edit", lambda: psql(f"SELECT count(*) FROM public.{LONG} WHERE name = $${text}$$") == ["1"], 20)
            except TimeoutError:
                wrong.append(f"{size}: the commit after the reconnect did not land")
        else:
            wrong.append(f"{size}: no commit bar after the reconnect: the edit cannot be committed")
    window_size(ws.p, ws.wid, "default-size")
    assert not wrong, "\n".join(wrong)


def _listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


# Each start of the application gets a new data folder; the scenarios of one
# start run in order in its windows.
STARTS = [[first_start, automation_own_user_only, scenarios_automation_guard.another_user_gets_no_session,
           connections_window_frame, menu_escape, text_field_menus, postgres_road, page_keeps_crashing],
          [window_operations, sqlite_by_dialog, database_window_frame, language_and_saved_query, new_windows_cascade, restart],
          # the WebDriver's session ends with a crashed page's process: last in a start of its own
          [sqlite_by_dialog, page_crash],
          [every_tab_typing, commit_bar_sizes, reconnect_keeps_tabs, *scenarios_pages.bind(sys.modules[__name__])],
          scenarios_close.scenarios(sys.modules[__name__]),
          [scenarios_big_results.large_reply_handoff, scenarios_big_results.big_value_cell],
          *scenarios_install.starts(sys.modules[__name__])]


def main():
    passed = failed = 0
    for scenarios in STARTS:
        p, f = run_start(scenarios)
        passed += p
        failed += f
    print(f"desktop: screenshots and the application's logs in {logs}")
    print(f"desktop: {passed} passed, {failed} failed")
    return 1 if failed or unclosed else 0


unclosed = 0  # starts whose application did not end cleanly


def run_start(scenarios):
    make_app = getattr(scenarios, "make_app", App)
    only = [n for n in os.environ.get("VELMORINE_LANE_ONLY", "").split(",") if n]
    scenarios = [s for s in scenarios if not only or s.__name__ in only]
    if not scenarios:
        return 0, 0  # no application started for a start none of whose scenarios runs
    work = tempfile.mkdtemp(prefix="velmorine-desktop-")
    passed = failed = 0
    try:
        # a start's first scenario may name files for its command line
        arguments = getattr(scenarios[0], "arguments", None)
        app = make_app(work, arguments(work)) if arguments else make_app(work)
    except Exception:
        # the start's scenarios count as failed, so the last line still counts all of them
        traceback.print_exc(file=sys.stdout)
        for scenario in scenarios:
            print(f"desktop: FAILED {scenario.__name__} (the application did not start)", flush=True)
        shutil.rmtree(work, ignore_errors=True)
        return 0, len(scenarios)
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
        try:
            app.close()
        except Exception:
            # not a scenario of its own: the last line counts the scenarios, the exit status says it
            global unclosed
            unclosed += 1
            print("desktop: the application did not end cleanly", flush=True)
            traceback.print_exc(file=sys.stdout)
        shutil.rmtree(work, ignore_errors=True)
    return passed, failed


if __name__ == "__main__":
    sys.exit(main())
