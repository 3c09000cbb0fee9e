import { describe, expect, it } from "vitest";
import { databaseTypes } from "../../dialect/kinds";
import { statementAt, statementTexts, utf16Column } from "../statements";
import { tokenizerOf } from "../tokenizers";

const pos = (startLine: number, startColumn: number, endLine: number, endColumn: number) => ({ startLine, startColumn, endLine, endColumn });
const LAST = Number.MAX_SAFE_INTEGER;

describe("statement texts", () => {
  it.each<[string, string, ReturnType<typeof pos>[], string[]]>([
    ["two on one line", "SELECT 1; SELECT 2;", [pos(1, 1, 1, 10), pos(1, 11, 1, LAST)], ["SELECT 1;", "SELECT 2;"]],
    ["across lines, CRLF turned into LF", "SELECT\r\n  1;\r\nSELECT 2", [pos(1, 1, 2, 5), pos(3, 1, 3, LAST)], ["SELECT\n  1;", "SELECT 2"]],
    ["columns counted in code points", "SELECT '😀'; SELECT 2;", [pos(1, 1, 1, 12), pos(1, 13, 1, LAST)], ["SELECT '😀';", "SELECT 2;"]],
    ["four emoji before the cut", "SELECT '😀😀😀😀'; SELECT 2", [pos(1, 1, 1, 15), pos(1, 16, 1, LAST)], ["SELECT '😀😀😀😀';", "SELECT 2"]],
    ["CJK (one unit each) and an ideograph beyond the plane", "SELECT '汉字'; SELECT '𠀋'; SELECT 3", [pos(1, 1, 1, 13), pos(1, 14, 1, 25), pos(1, 26, 1, LAST)],
      ["SELECT '汉字';", "SELECT '𠀋';", "SELECT 3"]],
    ["combining marks and a joined emoji count each code point", "SELECT 'e\u0301👩\u200d💻'; SELECT 4", [pos(1, 1, 1, 16), pos(1, 17, 1, LAST)],
      ["SELECT 'e\u0301👩\u200d💻';", "SELECT 4"]],
    ["an emoji on an earlier line shifts nothing on the next", "SELECT '😀';\nSELECT 5; SELECT 6", [pos(1, 1, 1, 12), pos(2, 1, 2, 10), pos(2, 11, 2, LAST)],
      ["SELECT '😀';", "SELECT 5;", "SELECT 6"]],
    ["no statements", "  ", [], []],
  ])("%s", (_name, text, positions, expected) => {
    expect(statementTexts(text, positions)).toEqual(expected);
  });

  it("a code-point column becomes the editor's UTF-16 column only on lines beyond the Basic Multilingual Plane", () => {
    expect(utf16Column("SELECT 1", 5)).toBe(5);
    expect(utf16Column("'😀' x", 4)).toBe(5);
    expect(utf16Column("😀😀", 3)).toBe(5);
  });
});

describe("statement at the cursor", () => {
  const positions = [pos(1, 1, 1, 10), pos(2, 1, 3, 9), pos(5, 3, 5, LAST)];
  it.each<[number, number, number | null]>([
    [1, 1, 0], [1, 10, 0], [2, 4, 1], [3, 9, 1], [4, 1, null], [5, 2, null], [5, 3, 2], [5, 900, 2], [9, 1, null],
  ])("line %i column %i lies in range #%s", (line, column, index) => {
    expect(statementAt(positions, line, column)).toBe(index === null ? null : positions[index]);
  });
});

describe("tokenizer per kind", () => {
  it("names a definition for every kind", () => {
    for (const kind of databaseTypes) expect(["pgsql", "mysql", "sql", "databricks"]).toContain(tokenizerOf[kind]);
  });
  it.each([["QuestDB", "pgsql"], ["Databend", "pgsql"], ["Manticore Search", "mysql"], ["MSSQL", "sql"], ["BigQuery", "sql"], ["Databricks", "databricks"]] as const)(
    "%s uses %s", (kind, name) => expect(tokenizerOf[kind]).toBe(name));
});
