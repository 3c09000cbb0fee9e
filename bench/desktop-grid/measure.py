"""Run to the first rows of a 1,000,000-row result in the real window, against
psql fetching the same rows in the same run. Started by run.sh in the desktop
lane's X session, as `measure.py BUILD_DIR LOG_DIR`; the lane's modules drive
the application.

A PostgreSQL connection without TLS (psql gets PGSSLMODE=disable: the peer
offers TLS, and both sides use the same transport) is made through the
connections window and opened; a new query tab takes the query, typed with the
X keyboard. Each round presses Run → Run All Statement and times, in the page,
from the press to the frame after the grid's first rows are in the page (its
footer counting the rows, its canvas in place): two animation frames later the
frame with the rows has been drawn. The rounds alternate which side goes first.

Besides, each round records when the page held the reply's bytes (handed to
the reply decoder's worker) against the moment the shell had them from the
back end (its trace line "reply answered"), when the running mark appeared,
and the longest gap between the page's animation frames from the press to the
rows drawn: a gap is the page's thread blocked, the spinner standing still.
A last round runs the query again over the shown result (the result it
replaces is dropped on the way). Screenshots are taken every ~100 ms of the
first round."""
import mmap
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "desktop"))

import lane  # noqa: E402  (reads BUILD_DIR and LOG_DIR from the command line)
import native  # noqa: E402
from webdriver import wait_for  # noqa: E402

ROUNDS = int(os.environ.get("DESKTOP_GRID_ROUNDS", "3"))
# The 1,000,000 x 5 query of bench/result-grid, on one line (the editor would
# indent a second one).
TALL = ("SELECT g AS id, g::int8 * 7 AS big, 'row ' || g AS name, g * 0.5::float8 AS half, (g % 2 = 0) AS even "
        "FROM generate_series(1, 1000000) g")
PG = lane.PG
TAB = "[data-testid=query-tab]"

# Presses Run All Statement in the open Run menu and records, in
# window.__firstRows, the time from the press to two frames after the grid
# shows its rows (or the error the tab shows).
START_RUN = r"""
const tab = document.querySelector('[data-testid=query-tab]');
const item = [...tab.querySelectorAll('[role=menuitem]')].find((e) => e.firstElementChild?.innerText.trim() === 'Run All Statement');
window.__firstRows = null;
const shown = () => {
  const error = tab.querySelector('[data-testid=query-error]');
  if (error) return { error: error.innerText };
  const footer = tab.querySelector('[data-testid=grid-footer]');
  const canvas = tab.querySelector('[data-testid=grid-canvas-container] canvas');
  return footer && canvas && / rows/.test(footer.innerText) ? { footer: footer.innerText.replace(/\s+/g, ' ') } : null;
};
// Where the time goes: each command the page sends (the bridge POSTs to
// <base>/__ipc/<command>), when it left, when its answer's headers came and
// when its body had been read.
const calls = [];
const realFetch = window.fetch;
const realBody = Response.prototype.arrayBuffer;
window.fetch = async (...a) => {
  const call = { command: String(a[0]?.url ?? a[0]).split('/__ipc/')[1] ?? String(a[0]), sent: performance.now() - started };
  calls.push(call);
  const r = await realFetch(...a);
  call.headers = performance.now() - started;
  r.__call = call;
  return r;
};
Response.prototype.arrayBuffer = async function () {
  const b = await realBody.call(this);
  if (this.__call) { this.__call.read = performance.now() - started; this.__call.bytes = b.byteLength; }
  return b;
};
// The page holds the reply when the bridge hands its bytes to the decoder's
// worker (whichever way they came).
const realPost = Worker.prototype.postMessage;
let replyAt = null, replyBytes = 0;
Worker.prototype.postMessage = function (message, transfer) {
  if (replyAt === null && message && message.data instanceof ArrayBuffer && message.data.byteLength > 1e6) {
    replyAt = performance.now() - started;
    replyBytes = message.data.byteLength;
  }
  return realPost.call(this, message, transfer);
};
// The longest gap between two animation frames, and when it ended.
let lastFrame = performance.now(), longestGap = 0, gapEnd = 0, done = false, spinnerAt = null;
const frame = () => {
  const now = performance.now();
  if (now - lastFrame > longestGap) { longestGap = now - lastFrame; gapEnd = now - started; }
  lastFrame = now;
  if (spinnerAt === null && tab.querySelector('[data-mark=running]')) spinnerAt = now - started;
  if (!done) requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
// Over a shown result, the rows counted are the new result's only once the
// old one has gone.
let cleared = !shown();
const observer = new MutationObserver(() => {
  if (spinnerAt === null && tab.querySelector('[data-mark=running]')) spinnerAt = performance.now() - started;
  const seen = shown();
  if (!cleared) { cleared = !seen; return; }
  if (!seen) return;
  observer.disconnect();
  const inPage = performance.now() - started;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    done = true;
    window.fetch = realFetch;
    Response.prototype.arrayBuffer = realBody;
    Worker.prototype.postMessage = realPost;
    window.__firstRows = { ...seen, inPage, drawn: performance.now() - started, calls, replyAt, replyBytes,
                           longestGap, gapEnd, spinnerAt, startedEpoch: performance.timeOrigin + started };
  }));
});
observer.observe(tab, { subtree: true, childList: true, characterData: true });
const started = performance.now();
item.click();
"""


def fresh_memory_floor(size):
    """How long this machine takes to write memory no process has written
    lately, for a buffer of `size` bytes (ms, the best of three): the page's
    buffer for a reply is such memory, wherever it is made. On a virtual
    machine whose host backs guest memory on its first write, this alone can
    be most of the reply's way into the page."""
    best = float("inf")
    for _ in range(3):
        with mmap.mmap(-1, size) as fresh:
            started = time.monotonic()
            for at in range(0, size, mmap.PAGESIZE):
                fresh[at] = 1
            best = min(best, (time.monotonic() - started) * 1000)
    return best


def psql_fetch():
    """psql fetching the query to /dev/null, process start and login included (s)."""
    started = time.monotonic()
    subprocess.run([lane.PSQL, "-X", "-A", "-t", "-h", PG["host"], "-p", PG["port"], "-U", "velmorine",
                    "-d", PG["database"], "-c", TALL], check=True, stdout=subprocess.DEVNULL,
                   env={**os.environ, "PGPASSWORD": PG["password"], "PGSSLMODE": "disable"})
    return time.monotonic() - started


def open_connection(app):
    name = f"Grid bench {lane.run_id}"
    return lane.open_postgres_without_tls(app, name), name


def open_query_tab(app, p, name):
    """A new query tab holding the query, typed as a person types it."""
    header = "[data-testid=saved-queries] .ws-list-header button"
    wait_for("the New Query button", lambda: p.js("const b = document.querySelector(arguments[0]); return !!b && !b.disabled;", header), 60)
    p.click("css", header)
    p.find("css", f"{TAB} .sql-editor-host", timeout=30)
    native.xdotool("windowactivate", "--sync", wait_for("the database window", lambda: lane.xwindow(name)))
    p.click("css", f"{TAB} .sql-editor-host")
    native.type_text(TALL)
    typed = lambda: " ".join((p.text_of(f"{TAB} .sql-editor-host .view-lines") or "").replace("\xa0", " ").split())  # noqa: E731
    try:
        wait_for("the typed query", lambda: typed() == TALL, 120)
    except TimeoutError:
        raise AssertionError(f"the editor holds {typed()!r}") from None
    # The completion list the last word opens comes a moment after the word:
    # closed once it shows (an Escape pressed at once came before it).
    listed = lambda: p.js("return !!document.querySelector('.suggest-widget.visible');")  # noqa: E731
    try:
        wait_for("the completion list", listed, 3)
    except TimeoutError:
        return  # none opened for that word
    native.press("Escape")
    wait_for("the completion list to close", lambda: not listed(), 10)


REPLY_STEPS = ["answered", "announced", "handed", "received", "buffered", "copied", "delivered"]


def reply_steps(app, seen):
    """The last reply's steps the shell and its module in the web process
    traced ("reply answered", "handed", ...), on the page's clock from the
    press (ms)."""
    steps = {}
    with open(app.log_path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 4 and parts[:2] == ["velmorine-start:", "reply"] and parts[2] in REPLY_STEPS:
                if parts[2] == "answered":
                    steps = {}
                steps[parts[2]] = int(parts[3]) / 1e3
    epoch_minus_monotonic = time.time() * 1e3 - time.monotonic() * 1e3
    return {k: v + epoch_minus_monotonic - seen["startedEpoch"] for k, v in steps.items()}


class Screens(threading.Thread):
    """Whole-screen grabs every ~100 ms while a run goes, as a person sees it."""

    def __init__(self, name):
        super().__init__(daemon=True)
        self.name, self.stop, self.count = name, threading.Event(), 0

    def run(self):
        while not self.stop.is_set():
            self.count += 1
            native.screen().savev(os.path.join(lane.logs, f"{self.name}-{self.count:03d}.png"), "png", [], [])
            self.stop.wait(0.1)


def run_once(app, p, keep=False, screens=None):
    """One Run of the tab's query; answers the page's figures (ms). With
    `keep` the shown result stays until the new one replaces it."""
    if not keep and p.js("return !!document.querySelector(arguments[0]);", f"{TAB} [data-testid=query-results-close]"):
        p.click("css", f"{TAB} [data-testid=query-results-close]")
        p.gone("css", f"{TAB} [data-testid=grid-footer]")
    p.click("css", f"{TAB} [data-testid=query-run]")
    p.find("css", f"{TAB} [role=menuitem]", "Run All Statement")
    if screens:
        screens.start()
    try:
        p.d.run(START_RUN)
        seen = wait_for("the first rows", lambda: p.d.run("return window.__firstRows;"), 300, 0.05)
    finally:
        if screens:
            screens.stop.set()
            screens.join()
    if "error" in seen:
        raise AssertionError(f"the query failed: {seen['error']}")
    seen["steps"] = reply_steps(app, seen)
    seen["answered"] = seen["steps"].get("answered")
    return seen


def describe(seen):
    answered = seen["answered"]
    reply = seen["replyAt"]
    lag = f", {reply - answered:.0f} ms after the shell had it" if answered is not None and reply is not None else ""
    spinner = f"{seen['spinnerAt']:.0f} ms" if seen["spinnerAt"] is not None else "never"
    if answered is not None:
        lag += " (" + ", ".join(f"{k} +{v - answered:.0f}" for k, v in seen["steps"].items() if k != "answered") + " ms)"
    return (f"reply ({seen['replyBytes'] / 1e6:.1f} MB) in the page at {reply if reply is not None else -1:.0f} ms{lag}; "
            f"running mark at {spinner}; longest frame gap {seen['longestGap']:.0f} ms (ending at {seen['gapEnd']:.0f} ms)")


def main():
    work = tempfile.mkdtemp(prefix="velmorine-desktop-grid-")
    app = lane.App(work)
    try:
        app.page.find("button", "New Connection", timeout=60)
        p, name = open_connection(app)
        open_query_tab(app, p, name)
        lane.shot("grid-query-typed", app.d)
        window, psql, lags, gaps, spinners = [], [], [], [], []

        def note(seen):
            if seen["answered"] is not None and seen["replyAt"] is not None:
                lags.append(seen["replyAt"] - seen["answered"])
            gaps.append(seen["longestGap"])
            spinners.append(seen["spinnerAt"] if seen["spinnerAt"] is not None else float("inf"))

        for i in range(ROUNDS):
            order = ["window", "psql"] if i % 2 == 0 else ["psql", "window"]
            for side in order:
                if side == "window":
                    seen = run_once(app, p, screens=Screens("run") if i == 0 else None)
                    window.append(seen["drawn"])
                    note(seen)
                else:
                    psql.append(psql_fetch() * 1000)
            print(f"desktop-grid: round {i + 1} ({' first, '.join(order)} second): Run to the first rows drawn "
                  f"{seen['drawn']:.0f} ms (rows in the page at {seen['inPage']:.0f} ms; footer \"{seen['footer']}\"), "
                  f"psql {psql[-1]:.0f} ms", flush=True)
            print(f"desktop-grid:   {describe(seen)}", flush=True)
            for c in seen["calls"]:
                size = f", {c['bytes'] / 1e6:.1f} MB read at {c['read']:.0f} ms" if "read" in c else ""
                print(f"desktop-grid:   {c['command']}: sent at {c['sent']:.0f} ms, answered at {c.get('headers', -1):.0f} ms{size}")
        lane.shot("grid-first-rows", app.d)
        again = run_once(app, p, keep=True, screens=Screens("replace"))
        note(again)
        print(f"desktop-grid: the query again over its shown result: first rows drawn {again['drawn']:.0f} ms; "
              f"{describe(again)}", flush=True)
        lane.shot("grid-replaced", app.d)
    finally:
        app.close()
        shutil.rmtree(work, ignore_errors=True)
    floor = fresh_memory_floor(max(1, again["replyBytes"]))
    print(f"desktop-grid: first write of {again['replyBytes'] / 1e6:.1f} MB of fresh memory by a bare process "
          f"(the page's buffer for the reply is such memory): {floor:.0f} ms", flush=True)
    w, q = statistics.median(window), statistics.median(psql)
    print(f"desktop-grid: medians of {ROUNDS}: Run to the first rows drawn {w:.0f} ms, psql {q:.0f} ms, "
          f"ratio {w / q:.2f} (goal <= 0.8)")
    print(f"bench-result: desktop_grid_first_rows_vs_psql {w / q:.3f} <= 0.8 x")
    # The worst round counts for the page's thread: any block is seen by the user.
    if lags:
        print(f"bench-result: desktop_grid_reply_in_page_after_answer {max(lags) / 1000:.3f} <= 0.15 s")
    print(f"bench-result: desktop_grid_longest_frame_gap {max(gaps):.0f} <= 100 ms")
    print(f"bench-result: desktop_grid_running_mark_shown {max(spinners):.0f} <= 100 ms")
    print(f"desktop-grid: screenshots and the application's log in {lane.logs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
