// The controls that float over (or sit beside) a table view's grid, each
// brought up by a script run in the database window after the previous one:
// the table is opened from the sidebar (a short result, nothing to scroll in
// a wide window), then its footer and toolbar, the export and pager popovers,
// the cell editor, the commit bar and its statement. Both engines' checks
// walk this list (WebKitGTK has no other way to act in the page).
const helpers = `
  const grid = () => [...document.querySelectorAll(".result-grid-scroller")].find((x) => x.offsetParent);
  const key = (el, k) => el.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
  const escape = () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
  const click = (selector) => document.querySelector(selector).click();
`;
const step = (name, probe, body) => ({ name, probe, js: `(() => { ${helpers} ${body}; return ""; })()` });

export const OVERLAY_PLAN = {
  ready: `document.querySelector("[data-table=orders]")`,
  steps: [
    step("footer", ".ws-tab-panel:not([hidden]) [data-testid=grid-footer]", `click("[data-table=orders]")`),
    step("toolbar", ".ws-tab-panel:not([hidden]) .table-view-toolbar", ``),
    step("export", "[data-testid=grid-export-popover]", `click("[data-testid=grid-export]")`),
    step("pager", ".table-pager-popover", `escape(); [...document.querySelectorAll(".table-pager button")].find((b) => /rows/.test(b.textContent)).click()`),
    step("cell-editor", ".result-grid-editor-anchor", `escape(); const g = grid(); g.focus(); key(g, "ArrowDown"); key(g, "ArrowDown"); key(g, "Enter")`),
    step("commit-bar", "[data-testid=commit-card]", `escape(); const g = grid(); g.focus(); key(g, "Backspace")`),
    step("commit-sql", "[data-testid=commit-sql]", `click("[data-testid=commit-view-sql]")`),
  ],
};

/** The database window's sizes: its minimum, its default, maximized on a 1600×1000 screen, and 2560×1440. */
export const WINDOW_SIZES = [
  { width: 780, height: 420 },
  { width: 900, height: 600 },
  { width: 1600, height: 1000 },
  { width: 2560, height: 1440 },
];
