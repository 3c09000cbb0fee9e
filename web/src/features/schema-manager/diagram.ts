// The relationship view's diagram: one box per table or view, one edge per
// foreign-key column pair, the box sizes, the exported image's size, and the
// "Copy Table Schema" text.
import type { SchemaIndexMap, SchemaRelation, SchemaIndex } from "../catalog/keys";
import type { SchemaTable } from "../catalog/schema-tables";
import type { TableEntry } from "../kinds/rows/values";
import type { TableDefinition } from "../structure-statements/statements";

export const NODE_WIDTH = 288;
export const HEADER_HEIGHT = 36;
export const ROW_HEIGHT = 32;

export interface TableNodeData extends SchemaTable { schema: string; indexs: Record<string, SchemaIndex>; [key: string]: unknown }
export interface DiagramNode { id: string; type: "table"; dragHandle: string; position: { x: number; y: number }; width: number; height: number; data: TableNodeData }
export interface DiagramEdge { id: string; source: string; sourceHandle: string; target: string; targetHandle: string; animated: true; type: "smoothstep" }

export const nodeHeight = (columns: number): number => HEADER_HEIGHT + ROW_HEIGHT * columns;

export function buildNodes(schema: string, tables: readonly SchemaTable[], indexes: SchemaIndexMap): DiagramNode[] {
  return tables.map((t) => ({
    id: t.tableName, type: "table", dragHandle: ".sm-node-head", position: { x: 0, y: 0 },
    width: NODE_WIDTH, height: nodeHeight(t.columns.length),
    data: { ...t, schema, indexs: Object.prototype.hasOwnProperty.call(indexes, t.tableName) ? indexes[t.tableName]! : {} },
  }));
}

export const buildEdges = (relations: readonly SchemaRelation[]): DiagramEdge[] =>
  relations.map((r) => ({
    id: `${r.fromTable}.${r.fromColumn}-${r.toTable}-${r.toColumn}`,
    source: r.fromTable, sourceHandle: r.fromColumn, target: r.toTable, targetHandle: r.toColumn, animated: true, type: "smoothstep",
  }));

/** The exported image's pixel size at a scale: the boxes' extent with a 32-pixel margin on each side. */
export function imageSize(nodes: readonly Pick<DiagramNode, "position" | "data">[], scale: number): { width: number; height: number } {
  if (nodes.length === 0) return { width: 0, height: 0 };
  const xs = nodes.map((n) => n.position.x);
  const ys = nodes.map((n) => n.position.y);
  const bottoms = nodes.map((n) => n.position.y + nodeHeight(n.data.columns.length));
  return {
    width: Math.floor((Math.max(...xs) - Math.min(...xs) + NODE_WIDTH + 64) * scale),
    height: Math.floor((Math.max(...bottoms) - Math.min(...ys) + 64) * scale),
  };
}

/** The CREATE statements of every table (views skipped), keys and indexes included, foreign keys left out. */
export function copyTableSchemaText(
  engine: string, createTableSql: (entry: TableEntry, definition: TableDefinition) => string[], nodes: readonly DiagramNode[],
): string {
  const statements = nodes.filter((n) => n.data.tableType === "table").flatMap((n) => createTableSql({ schema: n.data.schema, table: n.data.tableName }, {
    columns: n.data.columns.map((c) => ({ name: c.name, datatype: c.datatype, defaultValue: c.defaultValue, primaryKey: c.primaryKey, notNull: c.notNull, unique: false, foreignKeys: [] })),
    indexs: Object.entries(n.data.indexs).map(([name, i]) => ({ name, option: { unique: i.unique, condition: null }, columns: i.columns.map((c) => ({ name: c })) })),
    checks: [],
  }));
  return [`-- Database: ${engine}`, ...statements].join("\n\n") + "\n";
}
