// See run.sh. Prints one line per figure with its goal.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { report } from "../report.mjs";

const web = process.argv[2];
const ts = createRequire(join(web, "package.json"))("typescript");
const source = readFileSync(join(web, "src/features/fuzzy-filter/matcher.ts"), "utf8");
const js = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText;
const { instantiateFuzzySearch } = await import(`data:text/javascript;base64,${Buffer.from(js).toString("base64")}`);
const module = await instantiateFuzzySearch(readFileSync(join(web, "generated/fuzzy-search.wasm")));

const words = ["orders", "customer", "invoice", "payment", "product", "inventory", "shipment", "audit", "session", "account"];
const items = Array.from({ length: 100_000 }, (_, i) => `schema_${i % 50}.${words[i % 10]}_${words[(i * 7) % 10]}_${i}`);
const typed = "invpay12";

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const time = (f) => { const t = performance.now(); const r = f(); return [performance.now() - t, r]; };

const m = module.create();
for (let i = 0; i < 3; i++) { m.updateItems(items); m.search("inv"); m.search("x"); } // warm-up (tiering)
const updates = Array.from({ length: 15 }, () => time(() => m.updateItems(items))[0]);

// The query is typed ROUNDS times; each keystroke's time is its median over
// the rounds (a keystroke the shared machine preempted once is not the
// matcher's cost), and the worst keystroke is the largest of those.
const ROUNDS = 9;
const perKey = [];
const byKey = Array.from({ length: typed.length }, () => []);
let found = 0;
for (let round = 0; round < ROUNDS; round++) {
  for (let n = 1; n <= typed.length; n++) {
    const [ms, hits] = time(() => m.search(typed.slice(0, n)));
    perKey.push(ms);
    byKey[n - 1].push(ms);
    found = hits.length;
  }
}
const keyMedians = byKey.map(median);
const worstKey = Math.max(...keyMedians);

// The same keystrokes with a plain subsequence test in page code (no scores, no ordering).
const plain = (q) => items.filter((t) => { let at = 0; const l = t.toLowerCase(); for (const c of q) { at = l.indexOf(c, at) + 1; if (!at) return false; } return true; });
const plainKey = [];
for (let round = 0; round < ROUNDS; round++) for (let n = 1; n <= typed.length; n++) plainKey.push(time(() => plain(typed.slice(0, n)))[0]);

const f = (x) => x.toFixed(2);
console.log(`fuzzy-search: 100000 items, update: median ${f(median(updates))} ms, max ${f(Math.max(...updates))} ms (goal < 50 ms)`);
console.log(`fuzzy-search: search per keystroke of "${typed}": median ${f(median(perKey))} ms, worst keystroke ${f(worstKey)} ms (goal < 5 ms), single slowest call ${f(Math.max(...perKey))} ms; last query matched ${found}`);
console.log(`fuzzy-search: per keystroke (median of ${ROUNDS} rounds): ${keyMedians.map((x, i) => `${typed.slice(0, i + 1)} ${f(x)}`).join(", ")}`);
console.log(`fuzzy-search: plain JS subsequence filter per keystroke: median ${f(median(plainKey))} ms; ratio compiled/plain ${f(median(perKey) / median(plainKey))}`);
report("update_median", median(updates), "<", 50, "ms");
report("search_per_keystroke_max", worstKey, "<", 5, "ms");
m.free();
