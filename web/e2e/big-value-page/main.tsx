// Test page of the single-value views (not part of the application): the
// result grid's cell viewer and cell editor, the row editor and the key
// detail's value, each opened on a big value made in the page (values.ts).
// The benchmark and the browser tests drive it through window.__bigValue:
// open(view, kind) mounts one view and answers the milliseconds until its
// first frame was drawn; key() types one character into an editing view (a
// page down in a read-only one) and answers the milliseconds until the next
// frame; saved() is what the view would write back. With #run in the address
// the page measures every view itself and prints "big-value:" lines to the
// console (the WebKitGTK run reads them there).
import "../../src/shared/boot/text";
import "../../src/shared/boot/startup";
import "../../src/styles/db.css";
import "../../src/features/table-view/table-view.css";
import { QueryClientProvider } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { CellViewer } from "../../src/features/result-grid/cell-viewer";
import { CellEditor } from "../../src/features/table-editing/cell-editor";
import { RowEditor, RowEditType, type RowEditRecord } from "../../src/features/table-editing/row-editor";
import { toEditValue } from "../../src/features/table-editing/edit-values";
import { ValueTextArea } from "../../src/features/key-value/key-detail-view";
import type { GenericValue } from "../../src/features/key-value/values";
import { DatabaseClient, type EditValue, type SqlCommands } from "../../src/features/dialect";
import type { PackedValue } from "../../src/shared/decoder/reader";
import { queryClient } from "../../src/shared/startup";
import { bigBytes, bigJsonText, bigRedisHash, bigText } from "./values";

export type View = "cell-viewer" | "cell-editor" | "row-editor" | "key-detail";
/** "small" is the baseline: a 200-character text in the same view. */
export type Kind = "text" | "bytes" | "json" | "small";
export const VIEWS: View[] = ["cell-viewer", "cell-editor", "row-editor", "key-detail"];
export const KINDS: Kind[] = ["small", "text", "bytes", "json"];

// Made once: the time to make them is no part of any view's.
function make() {
  const text = bigText();
  const bytes = bigBytes();
  const kv: Partial<Record<Kind, GenericValue>> = {
    text: { type: "redis", value: { type: "string", value: text } },
    bytes: { type: "bytes", value: Array.from(bytes) },
    json: { type: "redis", value: bigRedisHash() },
  };
  kv.small = { type: "string", value: text.slice(0, 200) };
  return { text, bytes, json: bigJsonText(), kv };
}
let made: ReturnType<typeof make> | null = null;
const values = () => (made ??= make());

function cellValue(kind: Kind): PackedValue {
  const v = values();
  return kind === "small" ? v.text.slice(0, 200) : kind === "text" ? v.text : kind === "bytes" ? v.bytes : v.json;
}

const kvValue = (kind: Kind): GenericValue => values().kv[kind]!;

/** What the open view would write back: the cell editor's commit or the row editor's record. */
let saved: { cell?: EditValue | undefined; record?: RowEditRecord } = {};

// PostgreSQL's statements for the row editor's "View SQL"; nothing is sent.
const sent = async () => { throw new Error("the test page sends nothing"); };
const pgClient = new DatabaseClient({ connect: async () => null, select: sent, query: sent, execute: sent, transaction: sent, batchInsert: sent, batchInsertPreview: sent, exportBatchInsert: sent } as unknown as SqlCommands);
void pgClient.connect({ type: "PostgreSQL", options: {} } as Parameters<DatabaseClient["connect"]>[0]);

function RowEditorHolder({ cell }: { cell: PackedValue }): ReactNode {
  const start: RowEditRecord = {
    type: RowEditType.Update,
    values: { id: { value: "1", raw: false }, big: toEditValue(cell) },
    oldValue: { id: { value: "1", raw: false }, big: toEditValue(cell) },
    where: [{ column: "id", value: 1 }],
  };
  saved.record ??= start;
  const rerender = () => mount(<RowEditorHolder cell={cell} />);
  return (
    <div style={{ width: 420, height: "100%", display: "flex" }}>
      <RowEditor record={saved.record} entry={{ schema: "public", table: "big" }} readonly={false} client={pgClient}
        columns={[
          { name: "id", datatype: "int4", notNull: true, defaultValue: null, primaryKey: true },
          { name: "big", datatype: typeof cell === "string" ? "text" : "bytea", notNull: false, defaultValue: null, primaryKey: false },
        ]}
        onChange={(r) => { saved.record = r; rerender(); }} onDone={() => undefined} />
    </div>
  );
}

function viewOf(view: View, kind: Kind): ReactNode {
  const cell = cellValue(kind);
  const datatype = kind === "bytes" ? "bytea" : kind === "json" ? "json" : "text";
  switch (view) {
    case "cell-viewer":
      return <CellViewer value={cell} datatype={datatype} position={{ left: 40, top: 40 }} onCopy={() => undefined} onClose={() => undefined} />;
    case "cell-editor":
      return (
        <div style={{ position: "absolute", left: 40, top: 40 }}>
          <CellEditor cell={cell} datatype={datatype} pending={undefined} readonly={false} sizeKey="big.big"
            onCommit={(v) => { saved.cell = v; }} onCopy={() => undefined} onClose={() => undefined} />
        </div>
      );
    case "row-editor":
      return <RowEditorHolder cell={cell} />;
    case "key-detail":
      return <div className="kv-detail-main" style={{ width: 700, height: 600, display: "flex", flexDirection: "column" }}><ValueTextArea value={kvValue(kind)} /></div>;
  }
}

/** The element that takes the keys of each view. */
const TARGET: Record<View, string> = {
  "cell-viewer": "[data-testid=grid-cell-viewer] textarea",
  "cell-editor": "[data-testid=cell-editor-text]",
  "row-editor": "[data-testid=row-field][data-column=big] [data-testid=row-field-text]",
  "key-detail": "[data-testid=kv-value-text]",
};
const EDITING: Record<View, boolean> = { "cell-viewer": false, "cell-editor": true, "row-editor": true, "key-detail": false };

/** Resolves once the frame after now has been drawn. */
const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => {
  const c = new MessageChannel();
  c.port1.onmessage = () => resolve();
  c.port2.postMessage(0);
}));

const root = createRoot(document.getElementById("root")!);
/** The same tree around every view, so a view that renders itself again keeps its state. */
const mount = (view: ReactNode) => root.render(<QueryClientProvider client={queryClient}>{view}</QueryClientProvider>);
let current: View | null = null;

async function open(view: View, kind: Kind): Promise<number> {
  values();
  flushSync(() => root.render(null));
  saved = {};
  await painted();
  const started = performance.now();
  flushSync(() => mount(viewOf(view, kind)));
  await painted();
  current = view;
  return performance.now() - started;
}

async function key(): Promise<number> {
  const view = current!;
  const target = document.querySelector<HTMLElement>(TARGET[view]);
  if (!target) throw new Error(`no target in ${view}`);
  if (document.activeElement !== target) {
    target.focus();
    if (target instanceof HTMLTextAreaElement) target.setSelectionRange(1000, 1000);
    await painted();
  }
  const started = performance.now();
  if (EDITING[view]) document.execCommand("insertText", false, "x");
  else target.scrollTop += target.clientHeight;
  await painted();
  return performance.now() - started;
}

/** Opens every view on every value, then types a few keys into each. */
async function runAll(keys = 5): Promise<{ view: View; kind: Kind; open: number; keys: number[] }[]> {
  const out = [];
  for (const view of VIEWS) {
    for (const kind of KINDS) {
      const openMs = await open(view, kind);
      const times: number[] = [];
      for (let i = 0; i < keys; i++) times.push(await key());
      out.push({ view, kind, open: openMs, keys: times });
      console.log(`big-value: ${JSON.stringify({ view, kind, open: openMs, keys: times })}`);
    }
  }
  flushSync(() => root.render(null));
  return out;
}

const api = { open, key, runAll, saved: () => saved, values, state: "ready" as string, results: null as unknown };
(window as unknown as { __bigValue: typeof api }).__bigValue = api;
if (location.hash.includes("run")) {
  const keys = Number(new URLSearchParams(location.hash.slice(1)).get("keys") ?? 5);
  void runAll(keys).then((r) => { api.results = r; api.state = "done"; }, (e: unknown) => { api.results = String(e); api.state = "failed"; });
}
