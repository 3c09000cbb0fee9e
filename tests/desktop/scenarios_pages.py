"""Desktop-lane scenarios of the pages' own behaviour, in the database window
that every_tab_typing set up (its PostgreSQL connection and tables), each at
the window's default size (900x600) and maximized, each in English, German
and Simplified Chinese (the language stored as the settings window stores it,
and the windows told to read it again):

- the row editor's fields set one by one with X key events: no other control
  of the editor moves or changes size;
- every popover of the table view and the sidebar opened, closed by Escape,
  opened again and closed by a press outside, its box inside the window;
- Ctrl+Right and Ctrl+Left with a grid cell focused (after a click) page the
  table view;
- a selection holding emoji run with Ctrl+Enter runs as its two statements.

Hooked into lane.py with `bind(module)`, which hands this module the lane's
helpers and answers the scenarios for the start they join."""
import native
from webdriver import wait_for

L = None  # the lane module (its helpers, tables and workspace), set by bind()


def bind(lane):
    global L
    L = lane
    return [pages_fields_keep_boxes, pages_popovers_close_and_fit, pages_ctrl_right_pages, pages_selection_with_emoji]


LANGUAGES = ("en", "de", "zh-CN")
# The sidebar's "New Query" in each language: the page has drawn the language once it reads so.
NEW_QUERY = {"en": "New Query", "de": "Neue Abfrage", "zh-CN": "新建查询"}


def set_language(ws, language):
    """The interface language as the settings window's language picker sets
    it: written where every window reads it, then "refresh-translation"."""
    ws.p.js("localStorage.setItem('language', arguments[0]);"
            "window.__VELMORINE_IPC__.emit('refresh-translation', null);", language)
    wait_for(f"the window in {language}", lambda: ws.p.js(
        "return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === arguments[0]);", NEW_QUERY[language]), 15)
    L.frames(ws.p.d)


def passes(ws):
    """Each language at each size, the window set to it; English at the default size afterwards."""
    for language in LANGUAGES:
        set_language(ws, language)
        for size in L.SIZES:
            L.window_size(ws.p, ws.wid, size)
            yield language, f"{language}-{size}"
    set_language(ws, "en")
    L.window_size(ws.p, ws.wid, "default-size")


# Labels drawn on more than one line inside an element: each button, menu
# item and label whose own text wraps (a word cut, or "更新" one character a
# line), with its text and its number of lines.
WRAPPED = """
const out = [];
for (const root of document.querySelectorAll(arguments[0])) {
  for (const el of root.querySelectorAll('button, label, [role=menuitem], [role=menuitemradio], th, .row-label')) {
    if (el.closest('pre, code, textarea, .monaco-editor') || !el.offsetWidth) continue;
    for (const node of el.childNodes) {
      if (node.nodeType !== 3 || !node.nodeValue.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
      if (tops.size > 1) out.push([node.nodeValue.trim().slice(0, 40), tops.size]);
    }
  }
}
return out;
"""


# Parts of an element drawn over one another (a text running under a button):
# the pairs of its visible leaf elements whose boxes meet.
OVERLAPS = """
const root = document.querySelector(arguments[0]);
if (!root) return [];
const leaves = [...root.querySelectorAll('button, span')]
  .filter((e) => e.offsetWidth && ![...e.querySelectorAll('button, span')].some((c) => c.offsetWidth));
const box = (e) => e.getBoundingClientRect();
const out = [];
for (let i = 0; i < leaves.length; i++)
  for (let j = i + 1; j < leaves.length; j++) {
    const a = box(leaves[i]), b = box(leaves[j]);
    if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1)
      out.push([leaves[i].textContent.slice(0, 20), leaves[j].textContent.slice(0, 20)]);
  }
return out;
"""


def cell(ws, row, col):
    """Page coordinates of a data cell of the shown tab's grid (rows 32 pixels, the index column 56, data columns 140)."""
    r = ws.p.rect(L.ACTIVE + "[data-testid=grid-canvas-container]")
    return r["x"] + 56 + 140 * col + 70, r["y"] + 32 * row + 16


def open_popover(ws, button):
    """Presses the button that opens a popover; one the toolbar has no room for is in its "⋯" menu."""
    if not ws.p.js("return !!H.css(arguments[0]);", button):
        ws.click(L.ACTIVE + "[data-testid=toolbar-more]")
        ws.p.find("css", button, timeout=10)
    ws.click(button)


def workspace(app):
    tabs = L.SQL_TABS + [("long-table", L.open_table(L.LONG), "[data-testid=grid-footer]")]
    return L.Workspace(app, L.WORKSPACE, tabs)


# Every control a person can press in an open row editor, by its place in the editor.
CONTROL_BOXES = """
const editor = document.querySelector(arguments[0]);
return [...editor.querySelectorAll('button, textarea, input')].map((e, i) => {
  const r = e.getBoundingClientRect();
  return [i, e.tagName, e.textContent.trim().slice(0, 20), Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
});
"""


def pages_fields_keep_boxes(app, work):
    """The Insert row editor of a two-column table: each field typed into in
    turn (X key events), and the raw toggle and "Clear" that come with a value
    never move a control of the editor: every button and field keeps its box."""
    ws = workspace(app)
    editor = L.ACTIVE + "[data-testid=row-editor]"
    wrong = []
    for language, size in passes(ws):
        ws.show("table")
        # Ctrl+I with the grid focused (at the default size the editor's button sits in the toolbar's "⋯" menu)
        ws.click_at(*cell(ws, 1, 0))
        if not ws.p.js("return !!H.css(arguments[0]);", editor):
            native.press("ctrl+i")
        ws.p.find("css", editor)
        L.frames(ws.p.d)
        before = ws.p.js(CONTROL_BOXES, editor)
        fields = ws.p.js("return document.querySelectorAll(arguments[0]).length;", editor + " [data-testid=row-field-text]")
        for i in range(fields):
            r = ws.p.js("const f = document.querySelectorAll(arguments[0])[arguments[1]].getBoundingClientRect();"
                        "return [f.left + f.width / 2, f.top + 12];", editor + " [data-testid=row-field-text]", i)
            ws.click_at(*r)
            text = f"v{i} at {size}"
            native.type_text(text)
            read = lambda: ws.p.js("return document.querySelectorAll(arguments[0])[arguments[1]].value;",  # noqa: E731
                                   editor + " [data-testid=row-field-text]", i)
            try:
                wait_for(f"field {i + 1} to hold the text", lambda: read() == text, 10)
            except TimeoutError:
                wrong.append(f"{size}: field {i + 1} holds {read()!r}; typed {text!r}")
            L.frames(ws.p.d)
            now = ws.p.js(CONTROL_BOXES, editor)
            moved = [(b, a) for b, a in zip(before, now) if b[3:] != a[3:]]
            if len(now) != len(before) or moved:
                wrong.append(f"{size}: after typing into field {i + 1} controls moved (before, after): {moved[:4]}")
        overlapping = ws.p.js(OVERLAPS, L.ACTIVE + "[data-testid=grid-footer]")
        if overlapping:
            wrong.append(f"{size}: the grid footer beside the row editor draws parts over one another: {overlapping}")
        L.shot(f"pages-row-editor-{size}", app.d)
        ws.click_at(*cell(ws, 1, 0))
        native.press("ctrl+i")  # closes it
        ws.p.gone("css", editor)
    assert not wrong, "\n".join(wrong)


# The popovers of a table tab and the sidebar: the button that opens one, the popover.
POPOVERS = [
    ("more", "[data-testid=toolbar-more]", "[data-testid=toolbar-more-menu]"),
    ("View SQL", "[data-testid=table-view-sql]", "[data-testid=table-sql]"),
    ("Sort", "[data-testid=table-sort]", ".table-popover"),
    ("Select Column", "[data-testid=table-columns]", ".table-popover"),
    ("pager", "[data-testid=pager-range]", ".table-pager-popover"),
    ("Export", "[data-testid=grid-export]", "[data-testid=grid-export-popover]"),
]
# the button by its test id: its label is the language's
SIDEBAR_POPOVERS = [("Database", ".ws-sidebar-header [data-testid=database-menu-button]", "[data-testid=database-menu]")]
INSIDE = """
const r = document.querySelector(arguments[0])?.getBoundingClientRect();
if (!r) return null;
return r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight ? true
  : [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom), innerWidth, innerHeight];
"""


def pages_popovers_close_and_fit(app, work):
    """Each popover opened with the X pointer: its box lies inside the window,
    Escape closes it; opened again, a press on the window's title area (outside
    the popover) closes it. At the default size (900x600) and maximized."""
    ws = workspace(app)
    wrong = []
    for language, size in passes(ws):
        ws.show("table")
        wrapped = ws.p.js(WRAPPED, L.ACTIVE + ".table-view-toolbar, .ws-sidebar-header")
        if wrapped:
            wrong.append(f"{size}: labels of the toolbar and the sidebar header on more than one line: {wrapped}")
        for name, button, popover in [(n, L.ACTIVE + b, L.ACTIVE + p) for n, b, p in POPOVERS] + SIDEBAR_POPOVERS:
            if name == "more" and not ws.p.js("return !!H.css(arguments[0])?.offsetWidth;", button):
                continue  # maximized, every toolbar item has room: no "⋯" menu
            for closing in ("Escape", "press outside"):
                if name == "more":
                    ws.click(button)
                else:
                    open_popover(ws, button)
                try:
                    ws.p.find("css", popover, timeout=10)
                except Exception:
                    wrong.append(f"{size}: {name}: pressing its button opened nothing")
                    break
                L.frames(ws.p.d)
                inside = ws.p.js(INSIDE, popover)
                if inside is not True:
                    wrong.append(f"{size}: {name}: the popover's box {inside} is not inside the window")
                wrapped = ws.p.js(WRAPPED, popover)
                if wrapped:
                    wrong.append(f"{size}: {name}: labels on more than one line: {wrapped}")
                if closing == "Escape":
                    L.shot(f"pages-popover-{name.replace(' ', '-')}-{size}", app.d)
                    native.press("Escape")
                else:
                    # the connection's name in the sidebar header: no control, outside every popover
                    ws.click(".ws-sidebar-header .ws-connection-name")
                try:
                    ws.p.gone("css", popover, timeout=10)
                except Exception:
                    wrong.append(f"{size}: {name}: {closing} left the popover open")
                    native.press("Escape")
    assert not wrong, "\n".join(wrong)


def pages_ctrl_right_pages(app, work):
    """A 250-row table, 100 rows a page: a click on a cell focuses the grid,
    then Ctrl+Right shows the next page and Ctrl+Left the one before."""
    ws = workspace(app)
    wrong = []
    for language, size in passes(ws):
        ws.show("long-table")
        pager = L.ACTIVE + "[data-testid=pager-range]"
        first = wait_for("the first page", lambda: ws.p.text_of(pager))
        ws.click_at(*cell(ws, 2, 0))
        native.press("ctrl+Right")
        try:
            wait_for("the next page", lambda: ws.p.text_of(pager) not in ("", first), 15)
        except TimeoutError:
            wrong.append(f"{size}: Ctrl+Right with a focused cell left the pager at {ws.p.text_of(pager)!r}")
            continue
        L.shot(f"pages-ctrl-right-{size}", app.d)
        native.press("ctrl+Left")
        try:
            wait_for("the first page again", lambda: ws.p.text_of(pager) == first, 15)
        except TimeoutError:
            wrong.append(f"{size}: Ctrl+Left went to {ws.p.text_of(pager)!r}, not back to {first!r}")
    assert not wrong, "\n".join(wrong)


EMOJI_SQL = "SELECT '😀😀😀😀' AS e; SELECT 2 AS n"


def pages_selection_with_emoji(app, work):
    """A query whose first statement holds emoji, selected whole (Ctrl+A) and
    run with Ctrl+Enter: two result tabs, both statements succeed (a cut in
    the wrong place would leave an unterminated string)."""
    ws = workspace(app)
    editor = L.ACTIVE + "[data-testid=query-tab]"
    wrong = []
    for language, size in passes(ws):
        L.focus_query_editor(ws)
        # emoji reach the editor through the clipboard: X key events have no keysym for them
        ws.p.invoke("shell:clipboard_write_text", {"text": EMOJI_SQL})
        native.press("ctrl+a")
        native.press("ctrl+v")
        wait_for("the pasted query", lambda: "".join(ws.p.js(L.EDITOR_LINES, editor)) == EMOJI_SQL, 15)
        native.press("ctrl+a")
        native.press("ctrl+Return")
        try:
            wait_for("two results", lambda: ws.p.js(
                "return document.querySelectorAll(arguments[0] + ' [data-testid=query-result-tab]').length === 2"
                " && document.querySelectorAll(arguments[0] + ' [data-mark=success]').length === 2;", editor), 20)
        except TimeoutError:
            marks = ws.p.js("return [...document.querySelectorAll(arguments[0] + ' [data-mark]')].map((m) => m.dataset.mark);", editor)
            wrong.append(f"{size}: the selection ran as {marks}, not two successful statements")
        L.shot(f"pages-emoji-selection-{size}", app.d)
    assert not wrong, "\n".join(wrong)
