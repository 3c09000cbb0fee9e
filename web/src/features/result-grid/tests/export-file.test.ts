// A streamed export replaces its target only once whole: its pieces go to a
// file beside the target, which is moved over it at the end, and removed when
// the export fails or is cancelled halfway.
import { describe, expect, it } from "vitest";
import { DatabaseClient, type SqlCommands } from "../../dialect/client";
import { gridDialectOf } from "../../query-tab/grid-dialect";
import { partialPath, writeExport, type FileSink } from "../export";
import { dataOf } from "./frame";

// Enough rows for several pieces of the export's 4 MiB writes.
const rows = Array.from({ length: 60_000 }, (_, i) => [i, "x".repeat(200)]);
const data = dataOf([["id", "int4"], ["note", "text"]], rows);

async function dialect() {
  const client = new DatabaseClient({ connect: async () => null } as unknown as SqlCommands);
  await client.connect({ type: "PostgreSQL", options: {} });
  return gridDialectOf(client);
}

/** Files in memory; `failAt` makes that many-th write or append fail as a full disk does. */
function disk(failAt = Infinity) {
  const files = new Map<string, string>([["/out/result.csv", "the old export"]]);
  let writes = 0;
  const step = () => {
    if (++writes >= failAt) throw new Error("No space left on device");
  };
  const sink: FileSink = {
    write: async (p, t) => { step(); files.set(p, t); },
    append: async (p, t) => { step(); files.set(p, (files.get(p) ?? "") + t); },
    rename: async (p, to) => { files.set(to, files.get(p)!); files.delete(p); },
    remove: async (p) => { files.delete(p); },
  };
  return { files, sink };
}

describe("a streamed export", () => {
  it("writes beside the target and moves the whole file over it", async () => {
    const { files, sink } = disk();
    expect(await writeExport("/out/result.csv", "CSV", data, await dialect(), { schema: "", table: "" }, sink)).toBe(true);
    expect([...files.keys()]).toEqual(["/out/result.csv"]);
    const text = files.get("/out/result.csv")!;
    expect(text.split("\n")).toHaveLength(60_001);
    expect(text.startsWith("id,note\n0,")).toBe(true);
  });

  it.each([["the first piece", 1], ["a later piece", 3]])("that fails at %s leaves the old file and no partial one", async (_, at) => {
    const { files, sink } = disk(at);
    await expect(writeExport("/out/result.csv", "CSV", data, await dialect(), { schema: "", table: "" }, sink)).rejects.toThrow("No space left");
    expect([...files.entries()]).toEqual([["/out/result.csv", "the old export"]]);
  });

  it("cancelled halfway leaves the old file and no partial one", async () => {
    const { files, sink } = disk();
    // wanted until its first piece is on disk
    const done = await writeExport("/out/result.csv", "CSV", data, await dialect(), { schema: "", table: "" }, sink, () => files.size === 1);
    expect(done).toBe(false);
    expect([...files.entries()]).toEqual([["/out/result.csv", "the old export"]]);
  });

  it("names its partial file hidden beside the target", () => {
    expect(partialPath("/home/u/a.csv")).toMatch(/^\/home\/u\/\.a\.csv\.[a-z0-9]+\.part$/);
    expect(partialPath("a.csv")).toMatch(/^\.a\.csv\.[a-z0-9]+\.part$/);
  });
});
