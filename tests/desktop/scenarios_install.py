"""Where the application finds its drivers and keeps its data, as a user starts
it: from the build folder's layout (a copy of BUILD/app: the executable and
the drivers the build lays beside it), from an install into a temporary prefix
(scripts/install-desktop.sh, what `make install` runs once the executable is
built) started by root, and the same install started by another user
(setpriv --reuid=65534, with a HOME it owns). No driver endpoint answers
(VELMORINE_DRIVER_ENDPOINT names a closed loopback port): every native kind
opens on the drivers that ship with the application or not at all.

lane.py hooks these in with `starts(lane)`: each start is a list of scenarios
with the application it runs under (`make_app`)."""
import atexit
import json
import os
import shutil
import subprocess

OFFLINE = "https://127.0.0.1:9"
OTHER = (65534, 65534)
SETPRIV = ["setpriv", f"--reuid={OTHER[0]}", f"--regid={OTHER[1]}", "--clear-groups"]
ROWS = "lane_rows"
# The native kinds, each with a database made beforehand (by the build's
# velmorine-ipc, on the same shipped drivers) holding one row of ROWS.
KINDS = [
    ("DuckDB", "duck.db", lambda path: {"type": "DuckDB", "options": {"path": path, "readonly": False, "initial": None}}),
    ("SQLCipher", "cipher.db",
     lambda path: {"type": "SQLCipher", "options": {"path": path, "readonly": False, "key": "lane-key", "initial": None}}),
    ("PGlite", "pgdata", lambda path: {"type": "PGlite", "options": {"path": path, "readonly": False, "initial": None}}),
    ("Turso", "lib.db", lambda path: {"type": "Turso", "options": {
        "database": {"type": "libsql", "options": {"path": path}}, "readonly": False, "initial": None}}),
]


lane = None  # the lane's module, set by starts()


class Start(list):
    """One start's scenarios and the application they run in."""
    def __init__(self, scenarios, make_app):
        super().__init__(scenarios)
        self.make_app = make_app


def seed(folder, owner=None, kinds=KINDS):
    """Makes each kind's database under `folder` with one row."""
    os.makedirs(folder, exist_ok=True)
    lines = []
    for kind, file, config in kinds:
        c = config(os.path.join(folder, file))
        c["options"]["initial"] = (f"CREATE TABLE {ROWS} (id INTEGER, word TEXT);"
                                   f"INSERT INTO {ROWS} VALUES (1, '{kind.lower()}');")
        lines += [{"window": kind, "cmd": "connect", "args": {"config": c}}, {"window": kind, "cmd": "close", "args": {}}]
    ipc = os.path.join(lane.build, "tools", "velmorine-ipc", "velmorine-ipc")
    out = subprocess.run([ipc, "--data-dir", os.path.join(folder, "seed-data")],
                         input="\n".join(json.dumps(l) for l in lines) + "\n", capture_output=True, text=True,
                         timeout=240, env={**os.environ, "VELMORINE_DRIVER_ENDPOINT": OFFLINE})
    answers = [json.loads(l) for l in out.stdout.splitlines()]
    assert answers == [{"ok": None}] * len(lines), (answers, out.stderr[-2000:])
    shutil.rmtree(os.path.join(folder, "seed-data"))
    if owner:
        for root, dirs, files in os.walk(folder):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.chown(name, *owner)


def install(prefix):
    here = os.path.dirname(os.path.abspath(__file__))
    script = os.path.join(here, "..", "..", "scripts", "install-desktop.sh")
    subprocess.run([script, "--prefix", prefix, "--build", lane.build], check=True, capture_output=True, text=True,
                   env={**os.environ, "DESTDIR": ""})


def form_fields(kind, name, path):
    fields = [("Name", name)]
    if kind == "PGlite":
        return fields + [("Path", path)]
    if kind == "SQLCipher":
        return fields + [("Database", path), ("Key", "lane-key")]
    return fields + [("Database", path)]


def save_and_query(app, kind, name, path):
    """New Connection → the kind → its form → Save; open it; the table's
    context menu → New Query → Run All Statement: the grid shows the row."""
    app.window(lambda t: t.startswith("Velmorine"))
    p = app.page
    p.click("button", "New Connection")
    lane.native.wait_menu_open()
    lane.native.choose(kind)
    lane.wait_for(f"the {kind} form", lambda: p.value("Name") == f"New {kind}")
    if kind == "Turso":
        lane.choose_option(p, "^Velmorine$", "select[aria-label=Type]", "libsql")
    for label, text in form_fields(kind, name, path):
        p.fill(label, text)
    p.click("button", "Save")
    p.wait_text(".connection-item", name)
    lane.open_item(p, name)
    app.window(lambda t: name in t)
    p = app.page
    p.find("css", f"[data-table={ROWS}]", timeout=90)
    p.right_click(f"[data-table={ROWS}]")
    items = lane.native.wait_menu_open()
    assert "New Query" in items, items
    lane.native.choose("New Query")
    lane.native.wait_menu_closed()
    p.find("css", "[data-testid=query-tab]")
    lane.wait_for("the table's query", lambda: ROWS in (p.text_of("[data-testid=query-tab] .sql-editor-host") or ""))
    p.click("css", "[data-testid=query-run]")
    before = lane.native.screen()
    p.click("css", "[data-testid=query-tab] [role=menuitem]", "Run All Statement")
    p.wait_text("[data-testid=query-tab] [data-testid=grid-footer]", "1 rows", timeout=90)
    drawn_shot(f"shipped-{kind.lower()}-{app.place}", app, before)
    close_database_window(app)


def drawn_shot(name, app, before):
    """A screenshot once the screen shows what the page drew since `before`
    (a screen grabbed before the action): a window reaches the screen some
    time after its page has drawn, and until then the screen is still, which
    the screenshot's own wait for a still screen takes for settled."""
    def changed():
        now = lane.native.screen()
        w, h = now.get_width(), now.get_height()
        return lane.native.changed_share(before, now, 0, 0, w, h) * w * h > 200  # a line of text at least
    lane.wait_for("the page's change on the screen", changed, 30)
    lane.shot(name, app.d)


def close_database_window(app):
    built = app.trace_count("connections", "created")
    try:
        app.page.click("button", "Close")
    except lane.WebDriverError as e:
        if "no such window" not in str(e):
            raise
    lane.wait_for("the connections window built again", lambda: app.trace_count("connections", "created") > built)


def every_native_kind_opens(app, work):
    """Each native kind saved through its form, opened and queried, on the
    drivers that ship with the application, with no endpoint answering."""
    # A path typed without Shift: the WebDriver's keys may lose it (a "_" of
    # the work folder's random name comes out as "-").
    folder = os.path.join("/tmp", f"velmorine-lane-databases-{os.getpid()}-{lane.App.starts}")
    atexit.register(shutil.rmtree, folder, True)
    seed(folder)
    for kind, file, _ in KINDS:
        # lower case: the second form of a start loses typed capitals (a WebDriver key quirk, not the form)
        save_and_query(app, kind, f"lane {kind.lower()} {lane.run_id}", os.path.join(folder, file))
    # nothing was fetched: the data folder has no drivers of its own
    drivers = os.path.join(app.data_dir, "drivers")
    assert not os.path.exists(drivers), os.listdir(drivers)
    assert os.path.exists(os.path.join(app.data_dir, "data.db")), app.data_dir


def shipped_drivers_from_build(app, work):
    """From the build folder's layout: data beside the executable."""
    every_native_kind_opens(app, work)


def shipped_drivers_installed(app, work):
    """From the install, started by root."""
    every_native_kind_opens(app, work)


def installed_keeps_nothing_beside_the_executable(app, work):
    """An install keeps root's data in root's own data folder (0700), none
    beside the executable."""
    beside = os.path.join(app.prefix, "bin", ".velmorine")
    assert not os.path.exists(beside), beside
    mode = os.stat(app.data_dir).st_mode & 0o777
    assert mode == 0o700, oct(mode)


def another_user_keeps_data_at_home(app, work):
    """The install started by another user: its own data folder under its
    HOME (0700, its own), a DuckDB connection saved (the form's own command,
    sent from the page: the lane's accessibility tree, root's, does not reach
    another user's menus), opened from the list and its table shown on the
    install's drivers, nothing written under the prefix."""
    folder = os.path.join(app.home, "databases")
    seed(folder, owner=OTHER, kinds=KINDS[:1])
    name = f"Lane other user {lane.run_id}"
    app.window(lambda t: t.startswith("Velmorine"))
    p = app.page
    p.find("button", "New Connection")
    saved = p.invoke("create_connection", {"name": name, "config": dict(KINDS[0][2](os.path.join(folder, "duck.db")))})
    assert "ok" in saved, saved
    before = lane.native.screen()
    app.d.run("location.reload();")
    p.wait_text(".connection-item", name, timeout=30)
    drawn_shot("other-user-saved", app, before)
    lane.open_item(p, name)
    app.window(lambda t: name in t)
    p = app.page
    p.find("css", f"[data-table={ROWS}]", timeout=90)
    before = lane.native.screen()
    p.click("css", f"[data-table={ROWS}]")
    p.wait_text("[data-testid=grid-footer]", "1 rows", timeout=90)
    drawn_shot("other-user-duckdb", app, before)
    st = os.stat(app.data_dir)
    assert (st.st_uid, st.st_mode & 0o777) == (OTHER[0], 0o700), (st.st_uid, oct(st.st_mode))
    store = os.stat(os.path.join(app.data_dir, "data.db"))
    assert (store.st_uid, store.st_mode & 0o777) == (OTHER[0], 0o600), (store.st_uid, oct(store.st_mode))
    assert not os.path.exists(os.path.join(app.prefix, "bin", ".velmorine"))
    assert not os.path.exists(os.path.join(app.data_dir, "drivers"))


def from_build(work):
    """A copy of BUILD/app: the executable and the drivers beside it."""
    app_dir = os.path.join(work, "build", "app")
    os.makedirs(app_dir)
    shutil.copy(os.path.join(lane.build, "app", "velmorine"), app_dir)
    shutil.copytree(os.path.join(lane.build, "app", "drivers"), os.path.join(app_dir, "drivers"))
    app = lane.App(work, exe=os.path.join(app_dir, "velmorine"), extra_env={"VELMORINE_DRIVER_ENDPOINT": OFFLINE})
    app.place, app.data_dir = "build", os.path.join(app_dir, ".velmorine")
    return app


def installed_for_root(work):
    prefix = os.path.join(work, "prefix")
    install(prefix)
    home = os.path.join(work, "root-home")
    os.makedirs(home, mode=0o700)
    app = lane.App(work, exe=os.path.join(prefix, "bin", "velmorine"),
                   extra_env={"VELMORINE_DRIVER_ENDPOINT": OFFLINE, "HOME": home, "XDG_DATA_HOME": None})
    app.place, app.prefix = "installed", prefix
    app.data_dir = os.path.join(home, ".local", "share", "velmorine", ".velmorine")
    return app


def installed_for_another_user(work):
    # A prefix every user can reach, as /usr/local is (the lane's own folder
    # is root's alone), and a HOME and runtime folder of the user's own.
    os.chmod(work, 0o755)
    prefix = os.path.join(work, "prefix")
    install(prefix)
    home = os.path.join(work, "home")
    run = os.path.join(work, "run-other")
    for d in (home, run):
        os.makedirs(d, mode=0o700)
        os.chown(d, *OTHER)
    app = lane.App(work, exe=os.path.join(prefix, "bin", "velmorine"), user=SETPRIV, owner=OTHER,
                   extra_env={"VELMORINE_DRIVER_ENDPOINT": OFFLINE, "HOME": home, "XDG_DATA_HOME": None,
                              "XDG_RUNTIME_DIR": run})
    app.place, app.prefix, app.home = "other-user", prefix, home
    app.data_dir = os.path.join(home, ".local", "share", "velmorine", ".velmorine")
    return app


def starts(lane_module):
    """The starts lane.py runs: the build folder's layout, the install as
    root, the install as another user."""
    global lane
    lane = lane_module
    return [Start([shipped_drivers_from_build], from_build),
            Start([shipped_drivers_installed, installed_keeps_nothing_beside_the_executable], installed_for_root),
            Start([another_user_keeps_data_at_home], installed_for_another_user)]
