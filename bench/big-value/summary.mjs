// See run.sh: the figures of both engines, one line per view and value, and
// the goals: every view opens its big value in under a second and shows each
// key within 100 ms (typing speed), in Chromium and in WebKitGTK. The
// 200-character text in the same view is the baseline of the same run.
//   node summary.mjs FIGURES.json ...
import { existsSync, readFileSync } from "node:fs";
import { report } from "../report.mjs";

const rows = process.argv.slice(2).filter((f) => existsSync(f)).flatMap((f) => JSON.parse(readFileSync(f, "utf8")));
const p50 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const worst = (xs) => Math.max(...xs);
const base = new Map(rows.filter((r) => r.kind === "small").map((r) => [`${r.engine} ${r.view}`, r]));
for (const r of rows) {
  const b = base.get(`${r.engine} ${r.view}`);
  console.log(`${r.engine} ${r.view} ${r.kind}: open ${r.open.toFixed(1)} ms, key p50 ${p50(r.keys).toFixed(1)} ms, worst ${worst(r.keys).toFixed(1)} ms`
    + (b && r !== b ? ` (baseline: open ${b.open.toFixed(1)} ms, key p50 ${p50(b.keys).toFixed(1)} ms)` : ""));
}
for (const r of rows.filter((x) => x.kind !== "small")) {
  report(`open_${r.view}_${r.kind}_${r.engine}`, r.open, "<", 1000, "ms");
  report(`key_${r.view}_${r.kind}_${r.engine}`, worst(r.keys), "<", 100, "ms");
}
