import { describe, expect, it } from "vitest";
import { databaseTypes } from "../kinds";
import { loadWordList, loadWordLists, storedWords, wordListNames, type WordListName } from "../words";

describe("stored word lists", () => {
  it.each<[WordListName, number, string, string]>([
    ["common-keywords", 59, "ADD COLUMN", "ROLLBACK TRANSACTION"],
    ["turso-keywords", 32, "CONCURRENT", "USING FTS"],
    ["workers-analytics-keywords", 27, "SHOW", "NOT LIKE"],
    ["r2-keywords", 126, "DATABASES", "SIMILAR TO"],
    ["workers-analytics-functions", 73, "count", "toUInt32"],
    ["manticore-functions", 90, "ABS", "UUID_SHORT"],
    ["bigquery-types", 18, "int64", "timestamp"],
    ["databricks-types", 22, "INT", "VOID"],
    ["manticore-types", 14, "text", "mva64"],
    ["questdb-types", 21, "uuid", "varchar"],
    ["r2-types", 18, "BOOLEAN", "MAP"],
    // From the engines themselves; their counts follow the engine's version.
    ["sqlite-keywords", 147, "ABORT", "WITHOUT"],
    ["postgres-keywords", 499, "ABORT", "ZONE"],
    ["trino-keywords", 296, "ABSENT", "ZONE"],
    ["databricks-keywords", 451, "ACCESS", "ZORDER"],
    ["mariadb-keywords", 687, "ACCESSIBLE", "ZEROFILL"],
    ["mssql-keywords", 185, "ADD", "PROC"],
    ["bigquery-keywords", 138, "ALL", "OFFSET"],
    ["databend-keywords", 597, "ACCOUNT", "ZONE"],
    ["cockroachdb-types", 26, "uuid", "geometry"],
    ["sqlite-types", 4, "integer", "real"],
  ])("%s has %i entries from %s to %s", async (name, count, first, last) => {
    const list = await loadWordList(name);
    expect(list).toHaveLength(count);
    expect(list[0]).toBe(first);
    expect(list.at(-1)).toBe(last);
  });

  // Lists whose ends are known but whose engine tables could not be read here, so their sizes are not pinned.
  it.each<[WordListName, string, string]>([
    ["mysql-keywords", "ACCESSIBLE", "ZONE"],
    ["clickhouse-keywords", "ADD", "WITH_ITEMINDEX"],
    ["manticore-keywords", "SHOW STATUS", "YEAR"],
    ["d1-functions", "abs", "jsonb_tree"],
    ["r2-functions", "coalesce", "map_extract"],
    ["mssql-functions", "CAST", "TEXTVALID"],
    ["bigquery-functions", "ABS", "VECTOR_SEARCH"],
  ])("%s runs from %s to %s", async (name, first, last) => {
    const list = await loadWordList(name);
    expect([list[0], list.at(-1)]).toEqual([first, last]);
  });

  it("holds exactly the eighteen many-word MySQL function entries, from ABS to YEARWEEK", async () => {
    const list = await loadWordList("mysql-functions");
    expect(list.filter((w) => w.includes(" "))).toEqual([
      "BINARY OPERATOR", "CASE OPERATOR", "CHAR FUNCTION", "COUNT DISTINCT", "CREATE FUNCTION LOADABLE FUNCTION", "DATE FUNCTION",
      "DROP FUNCTION LOADABLE FUNCTION", "IF FUNCTION", "INSERT FUNCTION", "MATCH AGAINST", "MEMBER OF", "NOT LIKE", "NOT REGEXP",
      "REPEAT FUNCTION", "REPLACE FUNCTION", "SOUNDS LIKE", "TIME FUNCTION", "TIMESTAMP FUNCTION",
    ]);
    expect([list[0], list.at(-1)]).toEqual(["ABS", "YEARWEEK"]);
  });

  it("keeps a many-word entry whole", async () => {
    expect(await loadWordList("cockroachdb-types")).toContain("double precision");
    expect(await loadWordList("mssql-keywords")).toContain("WITHIN GROUP");
    expect(await loadWordList("bigquery-functions")).toContain("AEAD.DECRYPT_BYTES");
    expect(await loadWordList("clickhouse-keywords")).toEqual(expect.arrayContaining(["ADD COLUMN", "ALTER LIVE VIEW", "ARRAY JOIN"]));
  });

  it("offers SCHEMA_NAME twice on MSSQL, as the function list has it in two categories", async () => {
    expect((await loadWordList("mssql-functions")).filter((w) => w === "SCHEMA_NAME")).toHaveLength(2);
  });

  it("loads each list once and joins lists in order", async () => {
    expect(loadWordList("turso-keywords")).toBe(loadWordList("turso-keywords"));
    const turso = await loadWordLists(storedWords.Turso.keywords);
    expect(turso.slice(0, 2)).toEqual(["ADD COLUMN", "ALTER COLUMN"]);
    expect(turso.at(-1)).toBe("USING FTS");
    expect(turso).toHaveLength(59 + 147 + 32);
  });

  it("every list loads, holds no empty entry, and every kind names only lists that exist", async () => {
    for (const name of wordListNames) {
      const list = await loadWordList(name);
      expect(list.length, name).toBeGreaterThan(0);
      expect(list.every((w) => w.trim() === w && w !== ""), name).toBe(true);
    }
    for (const kind of databaseTypes) {
      const { keywords, functions, types } = storedWords[kind];
      for (const name of [...keywords, ...functions, ...types]) expect(wordListNames).toContain(name);
    }
  });
});
