// Every path that turns a cell into text, with the connection's real dialect:
// bytes are the engine's byte literal wherever a cell is copied, exported or
// written as SQL, "[b,…]" in JSON, the size as the viewers' placeholder; lists
// and maps holding bytes are their JSON text with the bytes as "[b,…]".
import { describe, expect, it } from "vitest";
import { DatabaseClient, type SqlCommands } from "../../dialect/client";
import type { DatabaseType } from "../../dialect";
import { gridDialectOf } from "../../query-tab/grid-dialect";
import { toEditValue } from "../../table-editing/edit-values";
import { viewerText } from "../cell-viewer";
import { cellText, columnValues, CopyFormat, copyRows, csvValue } from "../copy-formats";
import { writeExport, type ExportFormat } from "../export";
import { dataOf } from "./frame";

const bytes = new Uint8Array([1, 171]);
const entry = { schema: "s", table: "t" };
const data = dataOf([["id", "int4"], ["raw", "bytea"], ["list", "json"]], [[1, bytes, [bytes, 2n]]]);

async function dialectOf(type: DatabaseType) {
  const client = new DatabaseClient({ connect: async () => null } as unknown as SqlCommands);
  await client.connect({ type, options: {} });
  return gridDialectOf(client);
}

async function exported(format: ExportFormat, type: DatabaseType): Promise<string> {
  let text = "";
  const sink = {
    write: async (_p: string, t: string) => { text = t; },
    append: async (_p: string, t: string) => { text += t; },
    rename: async () => undefined,
    remove: async () => undefined,
  };
  await writeExport("/x", format, data, await dialectOf(type), entry, sink);
  return text;
}

describe("bytes in every text of a cell", () => {
  // The literal of the two bytes 01 ab on each kind.
  it.each<[DatabaseType, string]>([
    ["PostgreSQL", "E'\\\\x01ab'"],
    ["MySQL", "X'01ab'"],
    ["SQLite", "X'01ab'"],
  ])("%s: copied cell, column values, Text, CSV, INSERT copy and export take %s", async (type, literal) => {
    const dialect = await dialectOf(type);
    const list = '["[1,171]","2"]';
    expect(cellText(bytes, dialect)).toBe(literal);
    expect(columnValues(data, [0], 1, dialect)).toBe(literal);
    expect(csvValue(bytes, dialect)).toBe(literal);
    expect(copyRows(CopyFormat.Text, data, [0], dialect, entry)).toBe(`1\t${literal}\t${list}`);
    expect(copyRows(CopyFormat.Csv, data, [0], dialect, entry)).toBe(`1,${literal},"${list.replaceAll('"', '""')}"`);
    // A list has no literal of its own: the INSERT copy writes its JSON text as a string.
    const insert = copyRows(CopyFormat.InsertSQL, data, [0], dialect, entry);
    expect(insert).toContain(`(1, ${literal}, '${list}')`);
    expect(await exported("SQL", type)).toBe(insert);
    expect(await exported("CSV", type)).toBe(`id,raw,list\n${copyRows(CopyFormat.Csv, data, [0], dialect, entry)}`);
  });

  it("JSON copy and export write bytes as [b,…], also inside a list", async () => {
    const dialect = await dialectOf("PostgreSQL");
    const want = [{ id: 1, raw: "[1,171]", list: ["[1,171]", 2] }];
    expect(JSON.parse(copyRows(CopyFormat.Json, data, [0], dialect, entry))).toEqual(want);
    expect(JSON.parse(await exported("JSON", "PostgreSQL"))).toEqual(want);
  });

  it.each<[string, unknown, { text: string; placeholder: string }, unknown]>([
    ["bytes", bytes, { text: "", placeholder: "2 B" }, bytes],
    ["a list holding bytes", [bytes, 2n], { text: '[\n  "[1,171]",\n  "2"\n]', placeholder: "" }, { value: '["[1,171]","2"]', raw: false }],
    ["a map holding bytes", { b: bytes }, { text: '{\n  "b": "[1,171]"\n}', placeholder: "" }, { value: '{"b":"[1,171]"}', raw: false }],
  ])("%s: the viewer's text and the editor's value", (_n, value, shown, edit) => {
    expect(viewerText(value as never)).toEqual(shown);
    expect(toEditValue(value as never)).toEqual(edit);
  });
});
