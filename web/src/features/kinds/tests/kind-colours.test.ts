// Each kind's tile keeps the colour it has always had, whatever kinds join
// the table: the colour is the kind's own, not its place in the table.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { connectionTypes } from "../kinds";
import { kindHues } from "../kind-colours";
import { KindIcon } from "../../connection-forms/kind-icon";
import { knownKinds, type KnownKind } from "./known-kinds";

const pinned: readonly (readonly [string, readonly KnownKind[]])[] = [
  ["#2563eb", ["SQLite", "MSSQL", "Turso"]],
  ["#0891b2", ["SQLCipher", "ClickHouse", "Rqlite"]],
  ["#16a34a", ["PostgreSQL", "chDB", "Korvanta"]],
  ["#ca8a04", ["PGlite", "Databend", "Cloudflare D1"]],
  ["#ea580c", ["CockroachDB", "BigQuery", "Workers Analytics Engine"]],
  ["#dc2626", ["QuestDB", "Trino", "R2 SQL"]],
  ["#c026d3", ["MySQL", "Presto", "Cloudflare Workers KV"]],
  ["#7c3aed", ["MariaDB", "Databricks", "Redis"]],
  ["#475569", ["Manticore Search", "DuckDB", "S3"]],
];

const sheet = (file: string) => readFileSync(join(import.meta.dirname, "../..", file), "utf8");
const connectionsCss = sheet("connections/connections.css");
const workspaceCss = sheet("workspace/workspace.css");

/** The tile colour of each hue in a style sheet. */
function palette(css: string): Map<number, string> {
  return new Map([...css.matchAll(/\.kind-icon\.hue-(\d+)\s*\{\s*background:\s*(#[0-9a-f]{6});\s*\}/g)].map((m) => [Number(m[1]), m[2]!]));
}

const hueOf = (type: string) => Number(/kind-icon hue-(\d+)/.exec(renderToStaticMarkup(createElement(KindIcon, { type })))?.[1]);

describe("kind tile colours", () => {
  it("the pinned table names each known kind once", () => {
    const named = pinned.flatMap(([, kinds]) => kinds);
    expect([...named].sort()).toEqual([...knownKinds].sort());
  });

  it.each([["the connection list", connectionsCss], ["the workspace", workspaceCss]])("%s shows each known kind in its colour", (_, css) => {
    const colours = palette(css);
    for (const [colour, kinds] of pinned) for (const kind of kinds) expect(colours.get(hueOf(kind)), kind).toBe(colour);
  });

  it("every kind has a hue of the palette; a type that names no kind gets the first", () => {
    const colours = palette(connectionsCss);
    for (const kind of connectionTypes) expect(colours.has(kindHues[kind]), kind).toBe(true);
    expect(hueOf("NoSuchKind")).toBe(0);
  });
});
