import { describe, expect, it } from "vitest";
import { cellText, columnValues, copyChunks, CopyFormat, copyRows, csvValue } from "../copy-formats";
import { QUERY_ENTRY } from "../grid-data";
import { dataOf } from "./frame";
import { testDialect } from "./test-dialect";

const data = dataOf(
  [["id", "int8"], ["name", "text"], ["ok", "bool"], ["raw", "bytea"], ["note", "text"]],
  [
    [1n, "plain", true, new Uint8Array([0, 255]), null],
    [9007199254740993n, 'say "hi", ok', false, new Uint8Array([]), "line\nfeed"],
    [-3n, "", null, null, "x"],
  ],
);

describe("cell text", () => {
  it.each<[unknown, string]>([
    [null, "null"], ["abc", "abc"], [1.5, "1.5"], [12n, "12"], [true, "true"], [false, "false"],
    [new Uint8Array([1, 171]), "'\\x01ab'"], [[1, "a"], '[1,"a"]'],
  ])("%s → %s", (v, want) => expect(cellText(v as never, testDialect)).toBe(want));
  it.each<[unknown, string]>([
    [null, ""], ["a,b", '"a,b"'], ['a"b', '"a""b"'], ["a\nb", '"a\nb"'], ["plain", "plain"], [5n, "5"], [true, "true"],
    [new Uint8Array([1]), "'\\x01'"],
  ])("CSV %s → %s", (v, want) => expect(csvValue(v as never, testDialect)).toBe(want));
});

describe("copy formats", () => {
  const all = [0, 1, 2];
  it("Text: cells joined by tabs, rows by line feeds, no header", () => {
    expect(copyRows(CopyFormat.Text, data, [0, 2], testDialect, QUERY_ENTRY)).toBe("1\tplain\ttrue\t'\\x00ff'\tnull\n-3\t\tnull\tnull\tx");
  });
  it("CSV and CSV with header", () => {
    const body = `1,plain,true,'\\x00ff',\n9007199254740993,"say ""hi"", ok",false,'\\x',"line\nfeed"\n-3,,,,x`;
    expect(copyRows(CopyFormat.Csv, data, all, testDialect, QUERY_ENTRY)).toBe(body);
    expect(copyRows(CopyFormat.CsvWithHeader, data, all, testDialect, QUERY_ENTRY)).toBe(`id,name,ok,raw,note\n${body}`);
  });
  it("JSON: big integers as numbers when safe, else decimal text; bytes as [..]; indented by 2", () => {
    const text = copyRows(CopyFormat.Json, data, [0, 1], testDialect, QUERY_ENTRY);
    expect(JSON.parse(text)).toEqual([
      { id: 1, name: "plain", ok: true, raw: "[0,255]", note: null },
      { id: "9007199254740993", name: 'say "hi", ok', ok: false, raw: "[]", note: "line\nfeed" },
    ]);
    expect(text.startsWith('[\n  {\n    "id": 1,')).toBe(true);
  });
  it("INSERT SQL goes through the dialect, with the empty entry for query results", () => {
    expect(copyRows(CopyFormat.InsertSQL, data, [0], testDialect, QUERY_ENTRY)).toBe(
      `INSERT INTO "" ("id", "name", "ok", "raw", "note") VALUES\n(1, 'plain', true, '\\x00ff', NULL);`);
  });
  it("column values: the rows' cell texts, one a line", () => {
    expect(columnValues(data, all, 4, testDialect)).toBe("null\nline\nfeed\nx");
  });
  it("a column named __proto__ is an ordinary JSON key", () => {
    const odd = dataOf([["__proto__", "text"]], [["v"]]);
    expect(copyRows(CopyFormat.Json, odd, [0], testDialect, QUERY_ENTRY)).toBe('[\n  {\n    "__proto__": "v"\n  }\n]');
  });
});

describe("pieces give the same text as the whole", () => {
  const many = dataOf([["n", "int4"], ["t", "text"]], Array.from({ length: 7 }, (_, i) => [i, `t,${i}`]));
  const empty = dataOf([["n", "int4"]], []);
  const entry = { schema: "public", table: "t" };
  for (const format of [CopyFormat.Text, CopyFormat.Csv, CopyFormat.CsvWithHeader, CopyFormat.Json, CopyFormat.InsertSQL]) {
    for (const [name, d] of [["7 rows", many], ["no rows", empty]] as const) {
      it(`${format}, ${name}, pieces of 3`, () => {
        const rows = Array.from({ length: d.rows.length }, (_, i) => i);
        const whole = format === CopyFormat.Json && rows.length === 0 ? "[]" : copyRows(format, d, rows, testDialect, entry);
        expect([...copyChunks(format, d, testDialect, entry, 3)].join("")).toBe(whole);
      });
    }
  }
});
