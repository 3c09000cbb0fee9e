import { describe, expect, it } from "vitest";
import { SqlEscaper } from "../escaper";
import { DefaultKeyword, type SqlValue } from "../../kinds/rows/values";
import { expand } from "./by-kind";
import { clickhouseStatementKinds, mysqlStatementKinds, postgresStatementKinds, prestoStatementKinds, sqliteStatementKinds } from "../../kinds/families";

const esc = (kind: ConstructorParameters<typeof SqlEscaper>[0]) => new SqlEscaper(kind);

describe("identifier rule", () => {
  it.each(expand<[string, string]>([
    [[...sqliteStatementKinds, "Cloudflare D1", "Workers Analytics Engine", ...postgresStatementKinds, "DuckDB", ...clickhouseStatementKinds, "Databend", "QuestDB", ...prestoStatementKinds],
      ['a"b`c]d', '"a""b`c]d"']],
    [[...mysqlStatementKinds, "Manticore Search", "BigQuery", "Databricks"], ['a"b`c]d', '`a"b``c]d`']],
    [["MSSQL"], ['a"b`c]d', '[a"b`c]]d]']],
    [["R2 SQL"], ["Plain_name9", "Plain_name9"]],
  ]))("%s", (kind, [name, expected]) => {
    expect(esc(kind).id(name)).toBe(expected);
  });

  it.each(["a b", 'a"b', "a.b", "", "naïve", "a;DROP"])("R2 SQL refuses %j instead of writing it unquoted", (name) => {
    expect(() => esc("R2 SQL").id(name)).toThrow(/letters, digits and underscores/);
  });

  it("MSSQL doubles the closing bracket", () => expect(esc("MSSQL").id("a]b")).toBe("[a]]b]"));
});

describe("value rule", () => {
  const plain = "O'Brien";
  const slash = "a\\'b";
  it.each(expand<[string, string]>([
    [[...sqliteStatementKinds, "Cloudflare D1", "Workers Analytics Engine", "R2 SQL", "CockroachDB", "QuestDB", "DuckDB", ...prestoStatementKinds],
      ["'O''Brien'", "'a\\''b'"]],
    [["PostgreSQL", "PGlite"], ["'O''Brien'", "E'a\\\\''b'"]],
    [[...mysqlStatementKinds, "Manticore Search", ...clickhouseStatementKinds, "Databend"], ["'O''Brien'", "'a\\\\''b'"]],
    [["MSSQL"], ["N'O''Brien'", "N'a\\''b'"]],
    [["BigQuery", "Databricks"], ["'O\\'Brien'", "'a\\\\\\'b'"]],
  ]))("texts on %s", (kind, [quote, backslash]) => {
    expect(esc(kind).value(plain)).toBe(quote);
    expect(esc(kind).value(slash)).toBe(backslash);
    expect(esc(kind).value("")).toBe("''");
  });

  it("BigQuery writes control characters as escapes, since its plain literals cannot span lines", () => {
    expect(esc("BigQuery").value("a\nb\rc\td\u0001")).toBe("'a\\nb\\rc\\td\\u0001'");
    expect(esc("Databricks").value("a\nb")).toBe("'a\nb'");
  });

  it.each<[string, SqlValue, string]>([
    ["null", null, "NULL"],
    ["the default keyword", DefaultKeyword, "DEFAULT"],
    ["true", true, "true"],
    ["false", false, "false"],
    ["a 64-bit integer beyond doubles", 9007199254740993n, "9007199254740993"],
    ["a negative fraction", -1.5, "-1.5"],
    ["zero", 0, "0"],
  ])("%s", (_name, value, expected) => {
    expect(esc("PostgreSQL").value(value)).toBe(expected);
  });

  it("MSSQL, which has no boolean literal, writes 1 and 0", () => {
    expect(esc("MSSQL").value(true)).toBe("1");
    expect(esc("MSSQL").value(false)).toBe("0");
  });

  it.each(expand<[string, string]>([
    [[...sqliteStatementKinds, "Cloudflare D1", "Workers Analytics Engine", "R2 SQL", ...mysqlStatementKinds, "Manticore Search", ...clickhouseStatementKinds, "Databricks", ...prestoStatementKinds],
      ["X'00ff'", "X''"]],
    [["PostgreSQL", "PGlite"], ["E'\\\\x00ff'", "E'\\\\x'"]],
    [["CockroachDB"], ["x'00ff'", "x''"]],
    [["MSSQL", "QuestDB"], ["0x00ff", "0x"]],
    [["DuckDB", "BigQuery", "Databend"], ["from_hex('00ff')", "from_hex('')"]],
  ]))("bytes on %s", (kind, [twoBytes, empty]) => {
    expect(esc(kind).value(new Uint8Array([0x00, 0xff]))).toBe(twoBytes);
    expect(esc(kind).value(new Uint8Array())).toBe(empty);
  });

  it("refuses values it has no literal for", () => {
    expect(() => esc("SQLite").value({} as unknown as SqlValue)).toThrow();
  });
});

describe("entry rule", () => {
  it.each(expand<string>([
    [[...sqliteStatementKinds, "Cloudflare D1", "Workers Analytics Engine", "QuestDB"], '"t"'],
    [["Manticore Search"], "`t`"],
    [[...postgresStatementKinds, "DuckDB", ...clickhouseStatementKinds, "Databend", ...prestoStatementKinds], '"main"."t"'],
    [[...mysqlStatementKinds, "BigQuery", "Databricks"], "`main`.`t`"],
    [["MSSQL"], "[main].[t]"],
    [["R2 SQL"], "main.t"],
  ]))("%s", (kind, expected) => {
    expect(esc(kind).entry({ schema: "main", table: "t" })).toBe(expected);
  });
});

describe("row edits", () => {
  const q = esc("PostgreSQL");
  it("editValue writes raw SQL unchanged and everything else by the value rule", () => {
    expect(q.editValue({ value: "now()", raw: true })).toBe("now()");
    expect(q.editValue({ value: "now()", raw: false })).toBe("'now()'");
    expect(q.editValue({ value: 5, raw: false })).toBe("5");
    expect(q.editValue(null)).toBe("NULL");
    expect(q.editValue(DefaultKeyword)).toBe("DEFAULT");
    expect(q.editValue(new Uint8Array([1]))).toBe("E'\\\\x01'");
  });

  it("where: empty list, IS NULL for nulls, AND between conditions", () => {
    expect(q.where([])).toBe("");
    expect(q.where([{ column: "a", value: null }, { column: "b", value: "x" }])).toBe('"a" IS NULL AND "b" = \'x\'');
  });

  it("insertValueColumns quotes the names and keeps the rest", () => {
    const cols = [{ name: "a`b", generator: { kind: "int" } }];
    expect(esc("MySQL").insertValueColumns(cols)).toEqual([{ name: "`a``b`", generator: { kind: "int" } }]);
    expect(cols[0]!.name).toBe("a`b");
  });
});
