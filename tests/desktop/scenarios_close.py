"""Windows that go, and what they keep: a start of its own with two SQLite
files on the command line.

- Two files open two database windows at different places.
- SQL typed into a Query tab and the window closed 0.3 s after the last key,
  with the window manager's Alt+F4 and with the title bar's close button
  (pressed with the X pointer): the store holds the text.
- The application quit (the session's SIGTERM) 0.3 s after typing into a
  Query tab of each of two windows: the store holds both texts, and a value
  just written to the web view's local storage (where the settings live) is
  there at the next start.
- The area under a closed native menu, and a window wholly covered by
  another that goes: no grab of the screen series shows the empty grey
  window background there.
- A new window being shown (the settings window), and the part of the window
  under it once it has closed: no grab of a series every ~30 ms shows either
  as the empty grey window background.

`scenarios(lane)` gives the start's scenarios; `lane` is the lane's module
(its App, helpers and the Workspace of a database window)."""
import os
import sqlite3
import subprocess
import threading
import time

import native

FILES = ("close-a.db", "close-b.db")
# What the toolkit's theme paints a window with before its page draws.
GREY = (246, 245, 244)


def scenarios(lane):
    wait_for = lane.wait_for

    def create_files(work):
        for name in FILES:
            db = sqlite3.connect(os.path.join(work, name))
            db.execute("CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, body TEXT)")
            db.commit()
            db.close()
        return [os.path.join(work, name) for name in FILES]

    def store_path(work):
        # beside the executable, in a hidden folder
        found = [os.path.join(d, "data.db") for d, _, names in os.walk(work) if "data.db" in names]
        assert found, "the application's store"
        return found[0]

    def stored_texts(work):
        db = sqlite3.connect(f"file:{store_path(work)}?mode=ro", uri=True)
        try:
            return [row[0] for row in db.execute("SELECT content FROM query")]
        finally:
            db.close()

    def type_query(app, name, text):
        """A new Query tab of the window, the text typed with X key events;
        back once the tab holds it (the keys of a busy machine reach the page
        one after another)."""
        ws = lane.Workspace(app, name, lane.SQL_TABS)
        ws.show("query")
        ws.click(lane.QUERY_EDITOR + " .monaco-editor .view-lines")
        native.press("ctrl+a")
        native.type_text(text)
        wait_for("the typed text in the tab", lambda: not lane.query_drawn(ws, text), 30, 0.05)
        return ws

    def reopen(app, name, via):
        """The file's window opened again from another window's page."""
        app.window(lambda t: via in t)
        item = next(c for c in app.page.invoke("connection_list")["ok"] if c["name"] == name)
        app.page.invoke("new_database_window", {"connection": item, "closeConnectionsWindow": False, "reopenIfExists": False})
        wait_for(f"the window {name} on screen", lambda: lane.xwindow(name), 30)

    def files_open_apart(app, work):
        wids = [wait_for(f"the window {name} on screen", lambda: lane.xwindow(name), 40) for name in FILES]
        places = [lane.settle(wid)[:2] for wid in wids]
        lane.shot("command-line-windows")
        assert places[0] != places[1], ("two windows on top of each other", places)

    def close_soon_after_typing(how):
        def scenario(app, work):
            name, other = FILES
            if not lane.xwindow(name):
                reopen(app, name, other)
            text = f"select '{how} {lane.run_id}' as closed"
            ws = type_query(app, name, text)
            time.sleep(0.3)
            if how == "alt-f4":
                native.xdotool("windowactivate", "--sync", ws.wid)
                native.press("alt+F4")
            else:
                ws.click("header.titlebar button[aria-label=Close]")
            wait_for(f"the window {name} to go", lambda: lane.xwindow(name) is None, 20)
            assert text in stored_texts(work), (text, stored_texts(work))
        scenario.__name__ = f"close_{how.replace('-', '_')}_soon_after_typing"
        return scenario

    def quit_with_pending_texts(app, work):
        for name, other in (FILES, FILES[::-1]):
            if not lane.xwindow(name):
                reopen(app, name, other)
        texts = {name: f"select '{name} at quit {lane.run_id}'" for name in FILES}
        for name in FILES:
            type_query(app, name, texts[name])
        app.page.d.run("localStorage.setItem('lane-probe', arguments[0]);", lane.run_id)
        time.sleep(0.3)
        pids = app._children()
        for pid in pids:
            os.kill(pid, 15)
        for pid in pids:
            wait_for("the application to end", lambda: lane.ended(pid), 20)
        stored = stored_texts(work)
        missing = [t for t in texts.values() if t not in stored]
        again = lane.App(work)
        try:
            again.window(lambda t: True)
            probe = again.page.d.run("return localStorage.getItem('lane-probe');")
        finally:
            again.close()
        assert not missing, ("lost at quit", missing, stored)
        # the settings the pages keep in the web view's local storage, too
        assert probe == lane.run_id, ("local storage after the quit", probe)

    def menu_leaves_no_grey(app, work):
        """A native menu over a database window closed with Escape: the
        window's area it covered shows the page again at once."""
        name = FILES[1]
        ws = lane.Workspace(app, name, lane.SQL_TABS)
        native.xdotool("windowactivate", "--sync", ws.wid)
        # the first press selects the table and opens it; the page then stays
        for _ in range(2):
            ws.p.right_click("[data-table=notes]")
            native.wait_menu_open()
            native.press("Escape")
            native.wait_menu_closed()
        before = native.settled_screen()
        ws.p.right_click("[data-table=notes]")
        native.wait_menu_open()
        shown = native.settled_screen()
        # from the key on, every ~30 ms: the menu, then the page, never the grey between
        series = Grabs()
        native.press("Escape")
        native.wait_menu_closed()
        time.sleep(0.1)
        closing = series.finish()
        grabs = []
        for _ in range(5):
            grabs.append(native.screen())
            time.sleep(0.05)
        wx, wy, ww, wh = lane.geometry(ws.wid)
        # where the menu was drawn over the window
        box = drawn_box(before, shown, wx, wy, ww, wh)
        assert box, "the menu was drawn over the window"
        late = [i for i, g in enumerate(grabs) if sampled_change(before, g, *box) > 0.02]
        for i in late[:3]:
            grabs[i].savev(os.path.join(lane.logs, f"under-menu-{i}.png"), "png", [], [])
        grey = [i for i, g in enumerate(closing) if share_of(g, GREY, *box) > 0.5]
        for i in grey[:3]:
            closing[i].savev(os.path.join(lane.logs, f"menu-closing-{i}.png"), "png", [], [])
        lane.shot("menu-closed")
        print(f"desktop: grey grabs: {len(grey)} of {len(closing)} while the menu closed", flush=True)
        assert not late, f"{len(late)} of {len(grabs)} grabs after the menu closed do not show the page under it {box}"
        assert not grey, f"{len(grey)} of {len(closing)} grabs while the menu closed show the grey window background {box}"

    def uncovered_window_drawn(app, work):
        """A database window wholly covered by the other one, maximized, and
        uncovered again when that one is minimized: its page is on the screen
        at once, not the empty grey window background."""
        below, above = FILES
        lower = wait_for(f"the window {below} on screen", lambda: lane.xwindow(below))
        x, y, w, h = lane.geometry(lower)
        app.window(lambda t: above in t)
        app.page.invoke("shell:window_toggle_maximize")
        wait_for("the window maximized", lambda: app.page.invoke("shell:window_is_maximized") == {"ok": True})
        time.sleep(1)  # long enough for the covered page to count as hidden
        app.page.invoke("shell:window_minimize")
        grabs = []
        for _ in range(10):
            grabs.append(native.screen())
            time.sleep(0.05)
        lane.shot("uncovered-window")
        empty = [i for i, g in enumerate(grabs) if share_of(g, GREY, x, y, w, h) > 0.5]
        for i in empty[:3]:
            grabs[i].savev(os.path.join(lane.logs, f"uncovered-{i}.png"), "png", [], [])
        wid = lane.xwindow(above) or next(iter(subprocess_search(above)), None)
        if wid:
            native.xdotool("windowactivate", wid)
        app.window(lambda t: above in t)
        app.page.invoke("shell:window_toggle_maximize")
        assert not empty, f"{len(empty)} of {len(grabs)} grabs show the uncovered window as an empty frame"

    def window_shown_and_closed_drawn(app, work):
        """The settings window opened from a database window's Settings
        button and closed with its own Close button, the screen grabbed all
        along: the new window is on the screen with its page drawn from its
        first grab on, and the database window's part it covered shows that
        window's page again at once."""
        name = FILES[1]
        ws = lane.Workspace(app, name, lane.SQL_TABS)
        native.xdotool("windowactivate", "--sync", ws.wid)
        lane.frames(ws.p.d)
        under = lane.geometry(ws.wid)
        series = Grabs()
        ws.p.click("button", "Settings")
        settings = wait_for("the settings window on screen", lambda: lane.xwindow("^Settings$"), 30)
        app.window(lambda t: "Settings" in t)
        s = app.page
        s.find("css", "[data-testid=language]")
        lane.frames(s.d)
        time.sleep(0.5)
        opening = series.finish()
        box = lane.settle(settings)
        lane.shot("settings-shown")
        empty = [i for i, g in enumerate(opening) if share_of(g, GREY, *box) > 0.5]
        for i in empty[:3]:
            opening[i].savev(os.path.join(lane.logs, f"settings-shown-{i}.png"), "png", [], [])
        # Neither minimizable nor maximizable: a double click on its title bar leaves it as it is.
        native.xdotool("mousemove", box[0] + box[2] // 2, box[1] + 10, "click", "--repeat", 2, "--delay", 120, 1)
        time.sleep(1)
        assert lane.geometry(settings) == box and s.invoke("shell:window_is_maximized") == {"ok": False}, \
            ("the settings window changed", box, lane.geometry(settings))
        series = Grabs()
        try:
            s.click("button", "Close")
        except lane.WebDriverError as e:
            if "no such window" not in str(e):
                raise
        wait_for("the settings window to go", lambda: lane.xwindow("^Settings$") is None, 20)
        time.sleep(0.5)
        closing = series.finish()
        lane.shot("settings-closed")
        # where the settings window lay over the database window
        x0, y0 = max(box[0], under[0]), max(box[1], under[1])
        x1, y1 = min(box[0] + box[2], under[0] + under[2]), min(box[1] + box[3], under[1] + under[3])
        uncovered = (x0, y0, x1 - x0, y1 - y0)
        grey = [i for i, g in enumerate(closing) if x1 > x0 and y1 > y0 and share_of(g, GREY, *uncovered) > 0.5]
        for i in grey[:3]:
            closing[i].savev(os.path.join(lane.logs, f"settings-closed-{i}.png"), "png", [], [])
        app.window(lambda t: name in t)
        print(f"desktop: grey grabs: {len(empty)} of {len(opening)} while the settings window was shown, "
              f"{len(grey)} of {len(closing)} under it once closed", flush=True)
        assert not empty, f"{len(empty)} of {len(opening)} grabs show the new settings window {box} as an empty frame"
        assert not grey, (f"{len(grey)} of {len(closing)} grabs after the settings window closed show the window "
                          f"under it as an empty frame at {uncovered}")

    files_open_apart.arguments = create_files
    return [files_open_apart, menu_leaves_no_grey, uncovered_window_drawn, window_shown_and_closed_drawn,
            close_soon_after_typing("alt-f4"),
            close_soon_after_typing("title-bar"), quit_with_pending_texts]


class Grabs(threading.Thread):
    """The whole screen grabbed every ~30 ms from its start to `finish`."""

    def __init__(self):
        super().__init__(daemon=True)
        self.stop, self.grabs = threading.Event(), []
        self.start()

    def run(self):
        while not self.stop.is_set():
            self.grabs.append(native.screen())
            self.stop.wait(0.03)

    def finish(self):
        self.stop.set()
        self.join()
        return self.grabs


def subprocess_search(name):
    """Every window with this name, shown or not (a minimized one too)."""
    out = subprocess.run(["xdotool", "search", "--name", name], capture_output=True, text=True).stdout
    return out.split()


def _pixels(pixbuf, x, y, w, h, step=4):
    """Every `step`-th pixel of a rectangle (screen coordinates), as (r, g, b)."""
    data, stride, n = pixbuf.get_pixels(), pixbuf.get_rowstride(), pixbuf.get_n_channels()
    x0, y0 = max(0, int(x)), max(0, int(y))
    x1, y1 = min(pixbuf.get_width(), int(x + w)), min(pixbuf.get_height(), int(y + h))
    for row in range(y0, y1, step):
        for i in range(row * stride + x0 * n, row * stride + x1 * n, step * n):
            yield data[i], data[i + 1], data[i + 2]


def share_of(pixbuf, colour, x, y, w, h, tolerance=6):
    """The share of a rectangle's pixels that are `colour`."""
    seen = hit = 0
    for p in _pixels(pixbuf, x, y, w, h):
        seen += 1
        hit += all(abs(a - b) <= tolerance for a, b in zip(p, colour))
    return hit / seen if seen else 0.0


def sampled_change(before, after, x, y, w, h, tolerance=40):
    """The share of a rectangle's pixels two screens show differently."""
    seen = changed = 0
    for a, b in zip(_pixels(before, x, y, w, h), _pixels(after, x, y, w, h)):
        seen += 1
        changed += sum(abs(i - j) for i, j in zip(a, b)) > tolerance
    return changed / seen if seen else 0.0


def drawn_box(before, after, x, y, w, h, step=4, tolerance=40):
    """The bounding box (x, y, w, h) of what changed inside a rectangle."""
    a, b = before.get_pixels(), after.get_pixels()
    stride, n = before.get_rowstride(), before.get_n_channels()
    xs, ys = [], []
    for row in range(max(0, y), min(before.get_height(), y + h), step):
        for col in range(max(0, x), min(before.get_width(), x + w), step):
            i = row * stride + col * n
            if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > tolerance:
                xs.append(col)
                ys.append(row)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
