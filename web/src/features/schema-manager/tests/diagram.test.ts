// The diagram's boxes, edges, image size and copied schema text, and the
// layered layout the worker runs, on a generated schema.
import { describe, expect, it } from "vitest";
import { SqlEscaper } from "../../dialect/escaper";
import { createTableSql } from "../../structure-statements/statements";
import type { SchemaTable } from "../../catalog/schema-tables";
import { buildEdges, buildNodes, copyTableSchemaText, imageSize } from "../diagram";
import { layoutGraph } from "../layout-graph";

const table = (name: string, columns: number, type: "table" | "view" = "table"): SchemaTable => ({
  tableName: name, tableType: type,
  columns: Array.from({ length: columns }, (_, i) => ({ name: `c${i}`, datatype: "int", notNull: i === 0, defaultValue: null, primaryKey: i === 0 })),
});

describe("diagram", () => {
  it("boxes are 288 wide and 36 + 32 per column high; edges are named by both ends", () => {
    const nodes = buildNodes("s", [table("a", 3), table("v", 1, "view")], { a: { a_pkey: { unique: true, columns: ["c0"] } } });
    expect(nodes.map((n) => [n.id, n.width, n.height, Object.keys(n.data.indexs)])).toEqual([["a", 288, 132, ["a_pkey"]], ["v", 288, 68, []]]);
    expect(buildEdges([{ fromTable: "b", fromColumn: "a_id", toTable: "a", toColumn: "c0" }])).toEqual([
      { id: "b.a_id-a-c0", source: "b", sourceHandle: "a_id", target: "a", targetHandle: "c0", animated: true, type: "smoothstep" }]);
  });

  it("the image of one box at scale 2 is 704 pixels wide", () => {
    const [node] = buildNodes("s", [table("a", 3)], {});
    expect(imageSize([node!], 2)).toEqual({ width: 704, height: Math.floor((132 + 64) * 2) });
  });

  it("copies the tables' CREATE statements, views skipped; views only give the header", () => {
    const q = new SqlEscaper("PostgreSQL");
    const nodes = buildNodes("s", [table("a", 2), table("v", 1, "view")], { a: { a_pkey: { unique: true, columns: ["c0"] } } });
    expect(copyTableSchemaText("PostgreSQL", (e, d) => createTableSql(q, e, d), nodes)).toBe(
      '-- Database: PostgreSQL\n\nCREATE TABLE "s"."a" ("c0" int NOT NULL,"c1" int,PRIMARY KEY ("c0"));\n\nCREATE UNIQUE INDEX "a_pkey" ON "s"."a"("c0");\n');
    expect(copyTableSchemaText("PostgreSQL", (e, d) => createTableSql(q, e, d), nodes.slice(1))).toBe("-- Database: PostgreSQL\n");
  });
});

// Each box's laid-out rectangle, for the overlap checks.
const boxes = (nodes: readonly { width: number; height: number }[], positions: readonly { x: number; y: number }[]) =>
  positions.map((p, i) => ({ ...p, right: p.x + nodes[i]!.width, bottom: p.y + nodes[i]!.height }));
type Box = ReturnType<typeof boxes>[number];
const overlapping = (all: readonly Box[]) =>
  all.flatMap((a, i) => all.slice(i + 1).filter((b) => a.x < b.right && b.x < a.right && a.y < b.bottom && b.y < a.bottom).map((b) => [a, b]));

describe("layout", () => {
  it("lays out 200 tables and 300 foreign keys in layers, every box 38 pixels in from its padded place and none over another", () => {
    const nodes = buildNodes("s", Array.from({ length: 200 }, (_, i) => table(`t${i}`, 3 + (i % 5))), {});
    const edges = buildEdges(Array.from({ length: 300 }, (_, i) => ({ fromTable: `t${(i * 7 + 1) % 200}`, fromColumn: "c1", toTable: `t${(i * 13) % 200}`, toColumn: "c0" })));
    const started = performance.now();
    const positions = layoutGraph({ nodes, edges });
    const took = performance.now() - started;
    expect(positions).toHaveLength(200);
    expect(Math.min(...positions.map((p) => p.x))).toBe(38);
    expect(Math.min(...positions.map((p) => p.y))).toBe(38);
    expect(overlapping(boxes(nodes, positions))).toEqual([]);
    console.log(`layout of 200 tables and 300 foreign keys: ${took.toFixed(0)} ms`);
  }, 60_000);

  it("places every table of a small schema left to right along its foreign keys, no box over another", () => {
    // c refers to b and a, b to a, d to itself, and e to a twice; f stands alone.
    const nodes = buildNodes("s", [table("a", 2), table("b", 5), table("c", 1), table("d", 3), table("e", 4), table("f", 1)], {});
    const keys = [["b", "a"], ["c", "b"], ["c", "a"], ["d", "d"], ["e", "a"], ["e", "a"]] as const;
    const edges = buildEdges(keys.map(([from, to], i) => ({ fromTable: from, fromColumn: `c${i % 2}`, toTable: to, toColumn: "c0" })));
    const positions = layoutGraph({ nodes, edges });
    expect(positions).toHaveLength(nodes.length);
    const laid = boxes(nodes, positions);
    const at = (id: string) => laid[nodes.findIndex((n) => n.id === id)]!;
    for (const [from, to] of keys) if (from !== to) expect(at(from).right, `${from} -> ${to}`).toBeLessThanOrEqual(at(to).x);
    expect(overlapping(laid)).toEqual([]);
  });

  it("a schema without foreign keys is laid out in rows, not one long column", () => {
    const nodes = buildNodes("s", Array.from({ length: 30 }, (_, i) => table(`t${i}`, 4)), {});
    const positions = layoutGraph({ nodes, edges: [] });
    expect(positions).toHaveLength(30);
    expect(overlapping(boxes(nodes, positions))).toEqual([]);
    // Six boxes a row, in table order, from the corner on.
    expect(positions.slice(0, 7)).toEqual([0, 1, 2, 3, 4, 5].map((i) => ({ x: 38 + 338 * i, y: 38 })).concat({ x: 38, y: 38 + 214 }));
    expect(new Set(positions.map((p) => p.y)).size).toBe(5);
  });

  it("a foreign key to a table the diagram lacks fails the layout", () => {
    const nodes = buildNodes("s", [table("a", 1)], {});
    expect(() => layoutGraph({ nodes, edges: buildEdges([{ fromTable: "a", fromColumn: "c0", toTable: "gone", toColumn: "c0" }]) })).toThrow(/gone/);
  });
});
