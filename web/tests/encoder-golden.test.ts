// The back end's encoder writes golden replies (components/ipc/tests/data/packed);
// the page's reader must decode every one of them to the value listed beside it.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { readPackedValue } from "../src/shared/decoder/reader";

const dir = join(__dirname, "../../components/ipc/tests/data/packed");
type Case = { file: string; size: number; value: unknown };
const cases = JSON.parse(readFileSync(join(dir, "cases.json"), "utf8")) as Case[];

// cases.json spells the values JSON cannot hold as {"$bigint"}, {"$bytes"}, {"$float"}.
function revive(v: unknown): unknown {
  if (Array.isArray(v)) return v.map(revive);
  if (v && typeof v === "object") {
    const o = v as Record<string, unknown>;
    if (typeof o.$bigint === "string") return BigInt(o.$bigint);
    if (typeof o.$float === "string") return Number(o.$float);
    if (typeof o.$bytes === "string") return Uint8Array.from((o.$bytes.match(/../g) ?? []).map((h) => parseInt(h, 16)));
    const out: Record<string, unknown> = Object.create(null);
    for (const [k, x] of Object.entries(o)) out[k] = revive(x);
    return out;
  }
  return v;
}

describe("golden replies of the back end's encoder", () => {
  it.each(cases.map((c) => [c.file, c] as const))("%s", (_name, c) => {
    const bytes = readFileSync(join(dir, c.file));
    expect(bytes.length).toBe(c.size);
    const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
    expect(readPackedValue(buffer)).toEqual(revive(c.value));
  });
});
