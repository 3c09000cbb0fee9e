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
frame with the rows has been drawn. The rounds alternate which side goes first."""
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
const observer = new MutationObserver(() => {
  const seen = shown();
  if (!seen) return;
  observer.disconnect();
  const inPage = performance.now() - started;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    window.fetch = realFetch;
    Response.prototype.arrayBuffer = realBody;
    window.__firstRows = { ...seen, inPage, drawn: performance.now() - started, calls };
  }));
});
observer.observe(tab, { subtree: true, childList: true, characterData: true });
const started = performance.now();
item.click();
"""


def psql_fetch():
    """psql fetching the query to /dev/null, process start and login included (s)."""
    started = time.monotonic()
    subprocess.run([lane.PSQL, "-X", "-A", "-t", "-h", PG["host"], "-p", PG["port"], "-U", "velmorine",
                    "-d", PG["database"], "-c", TALL], check=True, stdout=subprocess.DEVNULL,
                   env={**os.environ, "PGPASSWORD": PG["password"], "PGSSLMODE": "disable"})
    return time.monotonic() - started


def open_connection(app):
    """The connections window's form: a PostgreSQL connection without TLS,
    saved and opened; answers its database window's page."""
    p = app.page
    name = f"Grid bench {lane.run_id}"
    p.click("button", "New Connection")
    native.wait_menu_open()
    native.choose("PostgreSQL")
    wait_for("the PostgreSQL form", lambda: p.value("Name") == "New PostgreSQL")
    p.fill("Name", name)
    p.fill("Host", PG["host"])
    p.fill("Port", PG["port"])
    p.fill("User", "velmorine")
    p.fill("Database", PG["database"])
    p.click("button", "Security")
    lane.choose_option(p, "^Velmorine$", "select[aria-label='SSL Mode']", "Disabled")
    p.click("button", "Save")
    p.wait_text(".connection-item", name)
    lane.open_item(p, name)
    app.window(lambda t: "Workspace" in t or name in t)
    return app.page, name


def open_query_tab(app, p, name):
    """A new query tab holding the query, typed as a person types it."""
    header = "[data-testid=saved-queries] .ws-list-header button"
    wait_for("the New Query button", lambda: p.js("const b = document.querySelector(arguments[0]); return !!b && !b.disabled;", header), 60)
    p.click("css", header)
    p.find("css", f"{TAB} .sql-editor-host", timeout=30)
    native.xdotool("windowactivate", "--sync", wait_for("the database window", lambda: lane.xwindow(name)))
    p.click("css", f"{TAB} .sql-editor-host")
    native.type_text(TALL)
    native.press("Escape")  # the completion popup the last word opened
    typed = lambda: " ".join((p.text_of(f"{TAB} .sql-editor-host .view-lines") or "").replace("\xa0", " ").split())  # noqa: E731
    try:
        wait_for("the typed query", lambda: typed() == TALL, 30)
    except TimeoutError:
        raise AssertionError(f"the editor holds {typed()!r}") from None


def run_once(app, p):
    """One Run of the tab's query; answers the page's figures (ms)."""
    if p.js("return !!document.querySelector(arguments[0]);", f"{TAB} [data-testid=query-results-close]"):
        p.click("css", f"{TAB} [data-testid=query-results-close]")
        p.gone("css", f"{TAB} [data-testid=grid-footer]")
    p.click("css", f"{TAB} [data-testid=query-run]")
    p.find("css", f"{TAB} [role=menuitem]", "Run All Statement")
    p.d.run(START_RUN)
    seen = wait_for("the first rows", lambda: p.d.run("return window.__firstRows;"), 300, 0.05)
    if "error" in seen:
        raise AssertionError(f"the query failed: {seen['error']}")
    return seen


def main():
    work = tempfile.mkdtemp(prefix="velmorine-desktop-grid-")
    app = lane.App(work)
    try:
        app.page.find("button", "New Connection", timeout=60)
        p, name = open_connection(app)
        open_query_tab(app, p, name)
        lane.shot("grid-query-typed", app.d)
        window, psql = [], []
        for i in range(ROUNDS):
            order = ["window", "psql"] if i % 2 == 0 else ["psql", "window"]
            for side in order:
                if side == "window":
                    seen = run_once(app, p)
                    window.append(seen["drawn"])
                else:
                    psql.append(psql_fetch() * 1000)
            print(f"desktop-grid: round {i + 1} ({' first, '.join(order)} second): Run to the first rows drawn "
                  f"{seen['drawn']:.0f} ms (rows in the page at {seen['inPage']:.0f} ms; footer \"{seen['footer']}\"), "
                  f"psql {psql[-1]:.0f} ms", flush=True)
            for c in seen["calls"]:
                size = f", {c['bytes'] / 1e6:.1f} MB read at {c['read']:.0f} ms" if "read" in c else ""
                print(f"desktop-grid:   {c['command']}: sent at {c['sent']:.0f} ms, answered at {c.get('headers', -1):.0f} ms{size}")
        lane.shot("grid-first-rows", app.d)
    finally:
        app.close()
        shutil.rmtree(work, ignore_errors=True)
    w, q = statistics.median(window), statistics.median(psql)
    print(f"desktop-grid: medians of {ROUNDS}: Run to the first rows drawn {w:.0f} ms, psql {q:.0f} ms, "
          f"ratio {w / q:.2f} (goal <= 1.5)")
    print(f"bench-result: desktop_grid_first_rows_vs_psql {w / q:.3f} <= 1.5 x")
    print(f"desktop-grid: screenshots and the application's log in {lane.logs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
