// Test page of the result grid (not part of the application): connects the
// window's connection, runs the SQL given in the address's fragment (#sql=…)
// with sql_query, and shows the reply in the grid with its footer (#rows=n
// shows n rows made in the page instead). The browser tests, the benchmark
// and the screenshots drive it; it keeps its timings and the grid in
// window.__gridTest.
import "../../src/shared/boot/text";
import "../../src/shared/boot/startup";
import "../../src/styles/db.css";
import { useState, type ReactNode } from "react";
import { gridDataFromIndexed, type GridData } from "../../src/features/result-grid/grid-data";
import { replyDecoder } from "../../src/shared/decoder/instance";
import { ResultGrid } from "../../src/features/result-grid/result-grid";
import { ResultGridView } from "../../src/features/result-grid/result-grid-view";
import { DatabaseCommands } from "../../src/features/database-session/commands";
import { asArrayBuffer, errorText, invoke } from "../../src/shared/ipc";
import { startupConnection } from "../../src/shared/page-values";
import { MONOSPACE_FONT } from "../../src/shared/settings/local-storage";
import { render } from "../../src/shared/startup";
import { localGridData } from "./local-data";
import { pgDialect } from "./pg-dialect";

interface GridTest {
  state: "running" | "shown" | "failed";
  error?: string;
  /** Milliseconds: the sql_query call until its bytes arrived, the worker's indexing, then until the first frame. */
  timings: { query?: number; decode?: number; firstFrame?: number; replyBytes?: number };
  /** With #wait=1 the page connects, then waits for go() before running the query. */
  go?: () => void;
  grid?: ResultGrid;
  data?: GridData;
  /** The texts the last frame drew (a recording wrapper of the 2D context's fillText). */
  texts: string[];
  /** Drawing time of each frame, in milliseconds. */
  frames: number[];
}
const test: GridTest = { state: "running", timings: {}, texts: [], frames: [] };
(window as unknown as { __gridTest: GridTest }).__gridTest = test;

let frameTexts: string[] = [];
const fillText = CanvasRenderingContext2D.prototype.fillText;
CanvasRenderingContext2D.prototype.fillText = function (text: string, x: number, y: number, maxWidth?: number) {
  frameTexts.push(text);
  return maxWidth === undefined ? fillText.call(this, text, x, y) : fillText.call(this, text, x, y, maxWidth);
};
const draw = ResultGrid.prototype.draw;
ResultGrid.prototype.draw = function (this: ResultGrid) {
  frameTexts = [];
  draw.call(this);
  test.texts = frameTexts;
  test.frames.push(this.lastDrawMs);
};

const params = new URLSearchParams(location.hash.slice(1));
const sql = params.get("sql") ?? "SELECT 1";
const table = params.get("table");
const localRows = params.get("rows");

function Page({ data, time }: { data: GridData; time: number }): ReactNode {
  const [, setTick] = useState(0);
  return (
    <main className="page-body" style={{ flexDirection: "column", height: "100%", display: "flex" }} data-testid="grid-page">
      <div data-testid="window-title" hidden>grid</div>
      <ResultGridView
        data={data}
        dialect={pgDialect}
        entry={table ? { schema: "public", table } : undefined}
        readonly
        saveColumnSizeID="grid-test"
        footer={{ rowsCount: data.rows.length, colsCount: data.columns.length, duration: data.duration, time }}
        gridRef={(g) => {
          test.grid = g ?? undefined;
          if (!g) return;
          requestAnimationFrame(() => requestAnimationFrame(() => {
            test.timings.firstFrame ??= performance.now() - decoded;
            test.state = "shown";
            setTick((n) => n + 1);
          }));
        }}
      />
    </main>
  );
}

let decoded = 0;
async function run(): Promise<void> {
  // Screenshots and pixel samples want the monospace web font from the first frame.
  await document.fonts.load(`12px "${MONOSPACE_FONT}"`);
  if (localRows) {
    decoded = performance.now();
    test.data = localGridData(Number(localRows));
    render(<Page data={test.data} time={Date.now()} />);
    return;
  }
  const connection = startupConnection();
  await DatabaseCommands.connect(connection.config);
  if (params.get("wait")) await new Promise<void>((resolve) => { test.go = resolve; });
  const started = performance.now();
  const reply = asArrayBuffer(await invoke("sql_query", { sql }));
  const arrived = performance.now();
  test.timings.query = arrived - started;
  test.timings.replyBytes = reply.byteLength;
  const data = gridDataFromIndexed(await replyDecoder().decodeRows(reply));
  decoded = performance.now();
  test.timings.decode = decoded - arrived;
  test.data = data;
  render(<Page data={data} time={Date.now()} />);
}

run().catch((error) => {
  test.state = "failed";
  test.error = errorText(error);
  document.body.textContent = test.error;
});
