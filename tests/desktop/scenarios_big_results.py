"""Large query replies in the real window: a reply of more than a few hundred
kilobytes reaches the page in one message to its web process (the shell's
reply handoff), a small one in the answer's body; both show the same rows."""
import re

import __main__ as lane  # the lane runs as the script: its helpers are its own module's

import native
from webdriver import wait_for

TAB = "[data-testid=query-tab]"
# About 1.1 MB packed: well over the handoff's threshold.
LARGE = "SELECT g AS id, repeat('x', 200) AS pad FROM generate_series(1, 5000) g"
SMALL = "SELECT 7 AS id, 'seven' AS name"

# The answer of each sql_query the page sends: its content type.
WATCH_ANSWERS = r"""
if (!window.__answers) {
  window.__answers = [];
  const realFetch = window.fetch;
  window.fetch = async (...a) => {
    const r = await realFetch(...a);
    if (String(a[0]).endsWith('/__ipc/sql_query')) window.__answers.push(r.headers.get('Content-Type'));
    return r;
  };
}
window.__answers.length = 0;
"""


def run_query(p, sql):
    """Types `sql` as the tab's only text and runs it; answers the footer
    (or the failure)."""
    p.click("css", f"{TAB} .sql-editor-host")
    native.press("ctrl+a")
    native.type_text(sql)
    native.press("Escape")  # the completion popup the last word opened
    # The editor may still be taking the keys in when xdotool is done.
    typed = lambda: " ".join((p.text_of(f"{TAB} .sql-editor-host .view-lines") or "").replace("\xa0", " ").split())  # noqa: E731
    wait_for("the typed query", lambda: typed() == sql, 120)
    if p.js("return !!document.querySelector(arguments[0]);", f"{TAB} [data-testid=query-results-close]"):
        p.click("css", f"{TAB} [data-testid=query-results-close]")
    p.d.run(WATCH_ANSWERS)
    p.click("css", f"{TAB} [data-testid=query-run]")
    p.click("css", f"{TAB} [role=menuitem]", "Run All Statement")
    def outcome():
        error = p.text_of(f"{TAB} [data-testid=query-error]")
        footer = p.text_of(f"{TAB} [data-testid=grid-footer]") or ""
        return f"failed: {error}" if error else (footer if " rows" in footer else None)
    return wait_for("the result's rows", outcome, 120)


def first_row_csv(p):
    """The grid's first row, copied as CSV through its cell menu."""
    cell = lane.grid_cell(p, 0, 0)
    p.click_at(*cell)
    p.click_at(*cell, button=2)
    native.wait_menu_open()
    native.choose("Copy Rows As", "CSV")
    native.wait_menu_closed()
    return wait_for("the row on the clipboard", lambda: (native.clipboard_text() or "").strip())


def large_reply_handoff(app, work):
    """A 5,000-row reply comes by handoff and a one-row reply in its body; the
    grid shows each whole."""
    p = app.page
    name = f"Lane big results {lane.run_id}"
    lane.new_connection_form(p, "PostgreSQL", lane.postgres_fields(name))
    p.click("button", "Save")
    p.wait_text(".connection-item", name)
    lane.open_item(p, name)
    app.window(lambda t: "Workspace" in t or name in t)
    p = app.page
    header = "[data-testid=saved-queries] .ws-list-header button"
    wait_for("the New Query button", lambda: p.js("const b = document.querySelector(arguments[0]); return !!b && !b.disabled;", header), 60)
    p.click("css", header)
    p.find("css", f"{TAB} .sql-editor-host", timeout=30)
    native.xdotool("windowactivate", "--sync", wait_for("the database window", lambda: lane.xwindow(name)))

    footer = run_query(p, LARGE)
    assert re.search(r"\b5,?000 rows", footer), footer
    answers = p.js("return window.__answers;")
    assert answers == ["application/vnd.velmorine.handoff"], answers
    assert first_row_csv(p) == "1," + "x" * 200
    lane.shot("large-reply", app.d)
    # Closing the large result tells the module in the web process, which has
    # the page's collector give the reply's memory back soon.
    p.js("const real = window.__VELMORINE_REPLY_DROPPED__; window.__dropped = 0;"
         "Object.defineProperty(window, '__VELMORINE_REPLY_DROPPED__', "
         "{value: () => { window.__dropped++; real(); }, configurable: true});")

    footer = run_query(p, SMALL)
    assert p.js("return window.__dropped;") == 1, "the large result was let go without a word to the module"
    assert re.search(r"\b1 rows?\b", footer), footer
    answers = p.js("return window.__answers;")
    assert answers == ["application/octet-stream"], answers
    assert first_row_csv(p) == "7,seven"
    lane.shot("small-reply", app.d)


BIG = 5_000_000


def big_value_cell(app, work):
    """A 5,000,000-character text cell in the database window of the scenario
    before: its editor opens with a window of the text and a bar naming it; a
    key typed at the very end lands there, and the committed value is the
    whole text and the key, as psql reads it."""
    table = f"lane_big_{lane.run_id}"
    lane.psql(f"CREATE TABLE public.{table} (id int PRIMARY KEY, body text);"
              f"INSERT INTO public.{table} VALUES (1, repeat('a', {BIG}));"
              f"ALTER TABLE public.{table} OWNER TO scram_user;")
    try:
        p = app.page
        native.press("ctrl+shift+r")  # the sidebar's tables read again
        p.click("css", f"[data-table={table}]", timeout=30)
        p.wait_text("[data-testid=table-view] [data-testid=grid-footer]", "1 rows", timeout=60)
        p.click_at(*lane.grid_cell(p, 0, 1), clicks=2)
        bar = "[data-testid=cell-editor] [data-testid=text-window-range]"
        wait_for("the editor's window of the text", lambda: p.text_of(bar) == "Characters 1–10,000 / 5,000,000", 60)
        lane.shot("big-value-opened", app.d)
        p.click("css", "[data-testid=cell-editor] button[aria-label='Last Page']")
        wait_for("the window at the end", lambda: p.text_of(bar) == "Characters 4,990,001–5,000,000 / 5,000,000", 30)
        p.click("css", "[data-testid=cell-editor-text]")
        native.press("ctrl+End")
        native.type_text("Z")
        wait_for("the key in the value", lambda: p.text_of(bar) == "Characters 4,990,001–5,000,001 / 5,000,001", 30)
        lane.shot("big-value-typed", app.d)
        p.click("css", "[data-testid=cell-editor-ok]")
        p.click("css", "[data-testid=commit-button]")
        p.gone("css", "[data-testid=commit-card]", timeout=60)
        assert lane.psql(f"SELECT length(body), right(body, 2) FROM public.{table}") == [f"{BIG + 1}|aZ"]
    finally:
        lane.psql(f"DROP TABLE IF EXISTS public.{table}")
