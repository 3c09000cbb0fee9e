// Test page of the query tab and the table view (not part of the application):
// connects the window's connection through the dialect client, then hosts a
// query tab (#qid=…, or a new saved query with #sql=…) or a table view
// (#schema=…&table=…) in a strip of tabs, as the workspace will. Following a
// foreign key opens the target table as another tab here. The browser tests
// read window.__queryPage.
import "../../src/shared/boot/text";
import "../../src/shared/boot/startup";
import "../../src/styles/db.css";
import { useState, type ReactNode } from "react";
import { databaseClient, type TableEntry } from "../../src/features/dialect";
import { QueryCommands } from "../../src/features/queries/commands";
import { QueryTab } from "../../src/features/query-tab";
import { createTableBus, followForeignKey, TableView } from "../../src/features/table-view";
import { ResultGrid } from "../../src/features/result-grid/result-grid";
import type { GridData } from "../../src/features/result-grid/grid-data";
import { markerRects } from "../../src/features/result-grid/renderer";
import { errorText } from "../../src/shared/ipc";
import { startupConnection } from "../../src/shared/page-values";
import { render } from "../../src/shared/startup";

interface QueryPage {
  state: "connecting" | "shown" | "failed"; error?: string; qid?: string; tablesReloaded: number;
  /**
   * Every grid the page shows, for finding the visible one's cells and key
   * markers; a grid leaves when it is destroyed, so the list keeps no closed
   * result alive.
   */
  grids: ResultGrid[]; markerRects: typeof markerRects;
  /** Every result a grid was given, held weakly: a test tells which of them the page still holds. */
  results: WeakRef<GridData>[];
}
const test: QueryPage = { state: "connecting", tablesReloaded: 0, grids: [], markerRects, results: [] };
const updateQuery = ResultGrid.prototype.updateQuery;
ResultGrid.prototype.updateQuery = function (this: ResultGrid, data) {
  if (!test.grids.includes(this)) test.grids.push(this);
  if (!test.results.some((r) => r.deref() === data)) test.results.push(new WeakRef(data));
  updateQuery.call(this, data);
};
const destroy = ResultGrid.prototype.destroy;
ResultGrid.prototype.destroy = function (this: ResultGrid) {
  test.grids = test.grids.filter((g) => g !== this);
  destroy.call(this);
};
(window as unknown as { __queryPage: QueryPage }).__queryPage = test;

const params = new URLSearchParams(location.hash.slice(1));
const connection = startupConnection();
const options = (connection.config as { options?: { readonly?: boolean } }).options ?? {};

type Tab = { kind: "query"; qid: string } | { kind: "table"; entry: TableEntry };
const bus = createTableBus();
const sameEntry = (a: TableEntry, b: TableEntry) => a.schema === b.schema && a.table === b.table;
const tabName = (tab: Tab) => (tab.kind === "query" ? "Query" : `${tab.entry.schema}.${tab.entry.table}`);

function Page({ first }: { first: Tab }): ReactNode {
  const [tabs, setTabs] = useState<Tab[]>([first]);
  const [active, setActive] = useState(0);
  const follow = (target: TableEntry, filter: string) => {
    const open = tabs.findIndex((tab) => tab.kind === "table" && sameEntry(tab.entry, target));
    followForeignKey(bus, target, filter, open >= 0, () => {
      if (open >= 0) setActive(open);
      else { setTabs((list) => [...list, { kind: "table", entry: target }]); setActive(tabs.length); }
    });
  };
  return (
    <main className="page-body" style={{ flexDirection: "column", height: "100%", display: "flex" }} data-testid="query-page">
      <div data-testid="window-title" hidden>query</div>
      <div style={{ display: "flex", gap: 4, padding: 4, borderBottom: "1px solid var(--color-separator)" }} role="tablist">
        {tabs.map((tab, i) => (
          <button key={i} role="tab" aria-selected={i === active} data-testid="page-tab" className="icon-button" onClick={() => setActive(i)}>{tabName(tab)}</button>
        ))}
      </div>
      {tabs.map((tab, i) => (
        <div key={i} style={{ display: i === active ? "flex" : "none", flex: 1, minHeight: 0 }}>
          {tab.kind === "query" ? (
            <QueryTab
              cid={connection.cid}
              databaseType={connection.config.type}
              readonly={Boolean(options.readonly)}
              qid={tab.qid}
              onReloadTables={() => { test.tablesReloaded++; }}
            />
          ) : (
            <TableView cid={connection.cid} entry={tab.entry} readonly={Boolean(options.readonly)} bus={bus} visible={i === active} onFollowForeignKey={follow} />
          )}
        </div>
      ))}
    </main>
  );
}

async function run(): Promise<void> {
  await databaseClient.connect(connection.config);
  let first: Tab;
  const table = params.get("table");
  if (table) first = { kind: "table", entry: { schema: params.get("schema") ?? "", table } };
  else {
    const qid = params.get("qid") ?? await QueryCommands.createQuery(connection.cid, "test", params.get("sql") ?? "");
    test.qid = qid;
    first = { kind: "query", qid };
  }
  render(<Page first={first} />);
  test.state = "shown";
  // For screenshots without a pointer: run all statements once the editor is there.
  if (params.get("autorun")) {
    const click = (selector: string) => new Promise<void>((resolve) => {
      const poll = () => { const el = document.querySelector<HTMLElement>(selector); if (el) { el.click(); resolve(); } else setTimeout(poll, 50); };
      poll();
    });
    await new Promise((r) => setTimeout(r, 1000));
    await click("[data-testid=query-run]");
    await click("[role=menuitem]:last-child");
  }
}

run().catch((error) => {
  test.state = "failed";
  test.error = errorText(error);
  document.body.textContent = test.error;
});
