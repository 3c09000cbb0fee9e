// Every kind of the kind table has its kind module, complete, and every
// per-kind table, list and family of the pages names each kind: a kind added
// to the table fails here until its module says what the kind does (or,
// explicitly, that it has none of it).
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { kindRows } from "../kind-table";
import {
  connectionTypes, databaseTypes, defaultPort, dialectOf, isFileBased, keyValueTypes, kindOf, menuOrder, type ConnectionType,
  type DatabaseType as DatabaseTypeName,
} from "../kinds";
import * as families from "../families";
import { kindModule } from "../modules";
import { dialects } from "../../dialect/dialects";
import { storedWords } from "../../dialect/words";
import { allConnectionTypes, DatabaseType, KeyValueType } from "../../dialect/kinds";
import { KINDS, NEW_MENU_ORDER } from "../../connection-forms/kinds";
import { kindTraits } from "../../connection-forms/kinds";
import { kindInitials, KindIcon } from "../../connection-forms/kind-icon";
import { ConnectionForm } from "../../connection-forms/form";
import { createConnectionConfig, defaultOptions } from "../../connection-forms/defaults";
import { fromUrlOption, SCHEMES, toUrlOption } from "../../connection-urls/connection-url";
import { engineDescriptions } from "../../ai-agents/instructions";
import { structureDialects } from "../../structure-statements";
import {
  columnsSource, databasesSql, foreignKeysSql, reverseForeignKeysSql, schemaForeignKeysSource, schemaFunctionsSql, schemaIndexesSql,
  schemaTablesSource, schemaTriggersSource, tableIndexesSql, tablesSource, schemasSource,
} from "../../catalog/by-kind";
import { columnSampleSql } from "../../catalog/schema-tables";
import { dataTypesSource, functionsSource, keywordsSql, structSource } from "../../sql-editor/by-kind";
import { tokenizerOf } from "../../sql-editor/tokenizers";
import { keyValueTraits } from "../../key-value/kind-traits";
import { SqlEscaper } from "../../dialect/escaper";

/** The keys of a per-kind record are exactly the given kinds: none missing, none left over from a kind that went. */
function expectNamesEach(record: object, kinds: readonly string[]): void {
  expect(Object.keys(record).sort()).toEqual([...kinds].sort());
}

describe("the kind table", () => {
  it("names each kind once, the SQL kinds first, each alias standing for one kind only", () => {
    const names = kindRows.map((r) => r.name);
    const aliases = kindRows.flatMap((r) => (r.alias === null ? [] : [r.alias]));
    expect(new Set([...names, ...aliases]).size).toBe(names.length + aliases.length);
    expect(new Set(kindRows.map((r) => r.id)).size).toBe(kindRows.length);
    expect([...databaseTypes, ...keyValueTypes]).toEqual(connectionTypes);
    for (const row of kindRows) {
      expect(kindOf(row.name)).toBe(row.name);
      if (row.alias !== null) expect(kindOf(row.alias)).toBe(row.name);
      expect(row.dialect === null).toBe(row.category === "keyValue");
      expect(defaultPort(row.name, true)).toBe(row.httpsPort ?? row.port);
    }
  });

  it("the lists of the dialect layer and of the forms are the table's", () => {
    expect(Object.values(DatabaseType)).toEqual(databaseTypes);
    expect(Object.values(KeyValueType)).toEqual(keyValueTypes);
    expect(KINDS).toEqual(connectionTypes);
    expect(NEW_MENU_ORDER).toBe(menuOrder);
    expect(allConnectionTypes).toBe(menuOrder);
  });

  it("the menu offers every kind once, by name, PGlite after PostgreSQL", () => {
    expect([...menuOrder].sort()).toEqual([...connectionTypes].sort());
    // The order shown for these kinds stays; a kind added later takes its place by name among them.
    const shown: readonly string[] = [
      "BigQuery", "chDB", "ClickHouse", "Cloudflare D1", "Cloudflare Workers KV", "CockroachDB", "Databend", "Databricks", "DuckDB",
      "Korvanta", "Manticore Search", "MariaDB", "MSSQL", "MySQL", "PostgreSQL", "PGlite", "Presto", "QuestDB", "R2 SQL", "Redis",
      "Rqlite", "S3", "SQLCipher", "SQLite", "Trino", "Turso", "Workers Analytics Engine",
    ];
    expect(menuOrder.filter((kind) => shown.includes(kind))).toEqual(shown);
  });
});

describe("kind modules", () => {
  const folders = Object.keys(import.meta.glob("../*/index.tsx")).map((file) => file.split("/")[1]);
  const folderOf = (kind: string) => kind.toLowerCase().replaceAll(" ", "-");
  const keysOf = (value: object) => Object.keys(value).sort();
  const common = ["form", "icon", "kind", "url"];
  const sqlMembers = ["assistantName", "catalog", "dialect", "editor", "structure", "tokenizer", "words"];
  const catalogMembers = [
    "columnSample", "columns", "databases", "foreignKeys", "functions", "reverseForeignKeys", "schemaForeignKeys", "schemaIndexes",
    "schemaTables", "schemas", "tableIndexes", "tables", "triggers",
  ];
  const editorMembers = ["dataTypes", "functions", "keywords", "structure"];

  it("one folder per kind of the table, named after the kind, and no other", () => {
    expect([...folders].sort()).toEqual(connectionTypes.map(folderOf).sort());
  });

  it.each(connectionTypes)("%s: its module names it and has every member, none left undefined", (kind) => {
    const module = kindModule(kind);
    expect(module.kind).toBe(kind);
    const isSql = databaseTypes.includes(kind as never);
    expect(keysOf(module)).toEqual([...common, isSql ? "sql" : "keyValue"].sort());
    expect(keysOf(module.form)).toEqual(["defaults", "rows", "traits"]);
    expect(keysOf(module.url)).toEqual(["read", "schemes", "write"]);
    expect(module.url.schemes.length).toBeGreaterThan(0);
    // A fresh record each time: the form edits what it is given.
    expect(module.form.defaults()).not.toBe(module.form.defaults());
    if ("sql" in module) {
      expect(keysOf(module.sql)).toEqual(sqlMembers);
      expect(keysOf(module.sql.catalog)).toEqual(catalogMembers);
      expect(keysOf(module.sql.editor)).toEqual(editorMembers);
      for (const part of [module.sql, module.sql.catalog, module.sql.editor]) {
        for (const value of Object.values(part)) expect(value).not.toBeUndefined();
      }
    }
  });

  it("no scheme names two kinds", () => {
    const schemes = connectionTypes.flatMap((kind) => kindModule(kind).url.schemes);
    expect(new Set(schemes).size).toBe(schemes.length);
  });
});

describe("families", () => {
  const statementFamilies = [
    families.sqliteStatementKinds, families.postgresStatementKinds, families.mysqlStatementKinds,
    families.clickhouseStatementKinds, families.prestoStatementKinds,
  ];

  it("every member is a kind of the table, and no kind is in two statement families", () => {
    for (const family of Object.values(families)) for (const kind of family) expect(connectionTypes).toContain(kind);
    const members = statementFamilies.flat();
    expect(new Set(members).size).toBe(members.length);
  });

  it("a statement family reads one dialect; the wire families are servers of their dialect", () => {
    for (const family of statementFamilies) expect(new Set(family.map(dialectOf)).size).toBe(1);
    for (const kind of families.postgresWireKinds) expect([dialectOf(kind as never), isFileBased(kind)]).toEqual(["PostgreSQL", false]);
    for (const kind of families.mysqlWireKinds) expect([dialectOf(kind as never), isFileBased(kind)]).toEqual(["MySQL", false]);
  });

  // A statement family's membership is a choice, but a kind of a wire in none
  // would lose what the pages give the family (PostgreSQL's extensions) and
  // the family's statement tests, without a word: it joins its wire's
  // statement family or says that it sends its own.
  it("an SQL kind of a shared wire is in its wire's statement family, or sends statements of its own", () => {
    const statementFamilyOf: Record<families.Wire, readonly DatabaseTypeName[] | null> = {
      postgres: families.postgresStatementKinds, mysql: families.mysqlStatementKinds, presto: families.prestoStatementKinds, redis: null,
    };
    for (const row of kindRows) {
      if (row.category !== "sql" || row.wire === null) continue;
      const inFamily = (statementFamilyOf[row.wire] ?? []).includes(row.name);
      const own = families.ownStatementKinds.includes(row.name);
      expect(inFamily !== own, `${row.name}: in its wire's statement family or in ownStatementKinds, and not both`).toBe(true);
    }
    for (const kind of families.ownStatementKinds) expect(kindRows.find((row) => row.name === kind)?.wire, kind).not.toBeNull();
  });
});

describe("every SQL kind has a row in each per-kind table", () => {
  it.each([
    ["dialects", dialects], ["stored words", storedWords], ["tokenizers", tokenizerOf], ["engine descriptions", engineDescriptions],
    ["structure dialects", structureDialects], ["database lists", databasesSql], ["schema lists", schemasSource],
    ["table lists", tablesSource], ["columns", columnsSource], ["schema tables", schemaTablesSource],
    ["foreign keys", foreignKeysSql], ["reverse foreign keys", reverseForeignKeysSql], ["schema foreign keys", schemaForeignKeysSource],
    ["table indexes", tableIndexesSql], ["schema indexes", schemaIndexesSql], ["functions", schemaFunctionsSql],
    ["triggers", schemaTriggersSource], ["editor structure", structSource], ["editor functions", functionsSource],
    ["editor keywords", keywordsSql], ["editor data types", dataTypesSource],
  ] as const)("%s", (_, record) => expectNamesEach(record, databaseTypes));

  it.each(databaseTypes)("%s: a description for the assistant and a column sample statement", (kind) => {
    expect(engineDescriptions[kind]).toMatch(/\S/);
    const q = new SqlEscaper(kind);
    expect(typeof columnSampleSql({ type: kind, escape: q }, { schema: "s", table: "t" }, "c", 5)).toBe("string");
  });
});

describe("every key-value kind has a row in the browser's table", () => {
  it("key-value traits", () => expectNamesEach(keyValueTraits, keyValueTypes));
});

describe("every kind has a form, an icon and a URL", () => {
  it("form traits and icon initials, one distinct tile per kind", () => {
    expectNamesEach(kindTraits, connectionTypes);
    const initials = connectionTypes.map(kindInitials);
    for (const text of initials) expect(text).toMatch(/^\S{2}$/);
    expect(new Set(initials).size).toBe(initials.length);
  });

  it.each(connectionTypes)("%s", (kind: ConnectionType) => {
    expect(defaultOptions(kind)).toBeTypeOf("object");
    const item = { ...createConnectionConfig(kind), cid: "c" };
    const icon = renderToStaticMarkup(createElement(KindIcon, { type: kind }));
    expect(icon).toContain(`>${kindInitials(kind)}<`);
    // The form shows the kind's own rows after the name row.
    const form = renderToStaticMarkup(createElement(ConnectionForm, { item, onChange: () => undefined }));
    expect(form).toContain(`data-kind="${kind}"`);
    expect((form.match(/class="form-row/g) ?? []).length).toBeGreaterThan(1);
    // The URL scheme names the kind, and reading the URL back gives the kind.
    const option = toUrlOption(item);
    expect(option.scheme).toMatch(/^[a-z0-9-]+$/);
    expect(SCHEMES[option.scheme]).toBe(kind);
    expect(fromUrlOption(option).config.type).toBe(kind);
  });
});
