// The assistant's six database tools: what the model sees of each (name,
// description, input schema), the approval each needs and its execution on
// the window's open connection.
import { tool, type ToolApprovalConfiguration, type ToolSet } from "ai";
import { z } from "zod";
import type { DatabaseClient } from "../../dialect";
import { seriesStats } from "./chart-stats";
import { jsonSafe, jsonSafeRows } from "./json-safe";

// Failures are thrown as their texts: the library shows a thrown text as it is
// (an Error would gain an "Error: " prefix), and the model reads the same text.
export const READONLY_ERROR = "Error: The current connection is 'Read-only' mode";
export const CHART_READONLY_ERROR = "The SQL statement must be read-only";
export const SAMPLE_MIN = 1;
export const SAMPLE_MAX = 20;
export const SAMPLE_DEFAULT = 5;
const SAMPLE_TEXT_MAX = 64;

/** Tools that always wait for the user; the others follow the connection's auto-approval map. */
export const manualTools: readonly string[] = ["runSQLQuery", "generateChart"];

export interface ToolContext {
  client: Pick<DatabaseClient, "schemas" | "schemaTables" | "schemaForeignKeys" | "tableColumnsInfo" | "foreignKeys"
    | "tableIndexs" | "columnSamples" | "query">;
  multipleSchemas: boolean;
  readonly: boolean;
  /** The back end's read-only test; a statement its parser rejects is not read-only. */
  statementReadonly(sql: string): Promise<boolean>;
  autoApprove(): Readonly<Record<string, boolean>>;
  random?: () => number;
}

/** The model's limit, whatever number it sent, as a whole number of 1..20 (it is written into the statement). */
export function sampleLimit(limit: number | undefined): number {
  if (limit === undefined || !Number.isFinite(limit)) return limit === Infinity ? SAMPLE_MAX : limit === -Infinity ? SAMPLE_MIN : SAMPLE_DEFAULT;
  return Math.min(SAMPLE_MAX, Math.max(SAMPLE_MIN, Math.round(limit)));
}

const cutText = (v: unknown): unknown => (typeof v === "string" && v.length > SAMPLE_TEXT_MAX ? v.slice(0, SAMPLE_TEXT_MAX) : v);

async function readonlyAnswer(ctx: ToolContext, sql: string): Promise<boolean> {
  try {
    return await ctx.statementReadonly(sql);
  } catch {
    return false;
  }
}

async function runQuery(ctx: ToolContext, sql: string) {
  const out = await ctx.client.query(sql);
  return {
    columns: out.columns,
    rows: jsonSafeRows(out.rows),
    rows_affected: out.rows_affected === null ? null : Number(out.rows_affected),
    duration: out.duration,
  };
}

export function buildTools(ctx: ToolContext): { tools: ToolSet; toolApproval: ToolApprovalConfiguration<ToolSet, never> } {
  // The schema field exists only where the engine has several schemas.
  const schemaAware = <T extends object>(shape: z.ZodRawShape, strict = true): z.ZodType<T & { schemaName?: string }> => {
    const full = ctx.multipleSchemas ? { schemaName: z.string(), ...shape } : shape;
    return (strict ? z.object(full).strict() : z.object(full)) as unknown as z.ZodType<T & { schemaName?: string }>;
  };
  const schemaOf = (input: { schemaName?: string }) => input.schemaName ?? "";

  const tools: ToolSet = {
    getDatabaseSchema: tool({
      description: "Get the database schema information including tables and their columns, foreign keys.",
      inputSchema: schemaAware<object>({}, false),
      execute: async (input: { schemaName?: string }) => {
        const schema = schemaOf(input);
        const [tables, keys] = await Promise.all([ctx.client.schemaTables(schema), ctx.client.schemaForeignKeys(schema)]);
        return {
          tables,
          foreignKeys: keys.map((k) => ({ table: k.fromTable, column: k.fromColumn, referencedTable: k.toTable, referencedColumn: k.toColumn })),
        };
      },
    }),
    getTableSchema: tool({
      description: "Get the table schema information including columns, foreign keys, and indexes.",
      inputSchema: schemaAware<{ tableName: string }>({ tableName: z.string() }),
      execute: async (input: { schemaName?: string; tableName: string }) => {
        const entry = { schema: schemaOf(input), table: input.tableName };
        const [columns, keys, indexes] = await Promise.all([
          ctx.client.tableColumnsInfo(entry.schema, entry.table), ctx.client.foreignKeys(entry), ctx.client.tableIndexs(entry),
        ]);
        return {
          columns: columns.map((c) => ({
            ...c,
            foreignKeys: ((Object.hasOwn(keys, c.name) ? keys[c.name] : undefined) ?? []).map((k) => ({
              referencedSchema: k.toTable.schema, referencedTable: k.toTable.table, referencedColumn: k.toColumn,
            })),
          })),
          indexs: indexes.map((i) => ({ indexName: i.name, unique: i.option.unique, columns: i.columns.map((c) => c.name) })),
        };
      },
    }),
    getColumnSampleValues: tool({
      description: "Get distinct sample values from columns to understand their value distribution and value format.",
      inputSchema: schemaAware<{ tableName: string; columns: string[]; limit?: number }>({
        tableName: z.string(),
        columns: z.array(z.string()),
        limit: z.number().optional()
          .describe(`The maximum number of sample values to retrieve (${SAMPLE_MIN}-${SAMPLE_MAX}), default: ${SAMPLE_DEFAULT}`),
      }),
      execute: async (input: { schemaName?: string; tableName: string; columns: string[]; limit?: number }) => {
        const values = await ctx.client.columnSamples({ schema: schemaOf(input), table: input.tableName }, input.columns, sampleLimit(input.limit));
        const answer: Record<string, unknown[]> = {};
        input.columns.forEach((name, i) => {
          Object.defineProperty(answer, name, { value: (values[i] ?? []).map((v) => cutText(jsonSafe(v))), enumerable: true, writable: true, configurable: true });
        });
        return answer;
      },
    }),
    runSQLQuery: tool({
      description: "Run an SQL query and display the result.",
      inputSchema: z.object({ sql: z.string() }).strict(),
      execute: async ({ sql }: { sql: string }) => {
        if (ctx.readonly && !(await readonlyAnswer(ctx, sql))) throw READONLY_ERROR;
        return runQuery(ctx, sql);
      },
    }),
    generateChart: tool({
      description: "Run an SQL query on the database and retrieve the query result to generate a chart.",
      inputSchema: z.object({
        sql: z.string(), chartTitle: z.string(), chartType: z.enum(["bar", "line", "area", "pie"]),
        dimension: z.string(), series: z.array(z.string()),
      }).strict(),
      execute: async (input: { sql: string; series: string[] }) => {
        if (!(await readonlyAnswer(ctx, input.sql))) throw CHART_READONLY_ERROR;
        const result = await runQuery(ctx, input.sql);
        const random = ctx.random ?? Math.random;
        const series = input.series.map((name) => {
          const column = result.columns.findIndex((c) => c.name === name);
          if (column < 0) throw `Series column "${name}" not found in query result`;
          return seriesStats(result.rows, column, Math.floor(random() * 100));
        });
        return { queryResult: { columns: result.columns, rows: result.rows }, series };
      },
    }),
  };
  if (ctx.multipleSchemas) {
    tools.listDatabaseSchemas = tool({
      description: "Get all available schemas/databases in the current database connection.",
      inputSchema: z.object({}).strict(),
      execute: async () => {
        const { currentSchema, schemas } = await ctx.client.schemas();
        return { currentSchema, schemas };
      },
    });
  }

  const byMap = () => (name: string) => (ctx.autoApprove()[name] === true ? "not-applicable" : "user-approval");
  const toolApproval = Object.fromEntries(Object.keys(tools).map((name) => [
    name, manualTools.includes(name) ? "user-approval" : () => byMap()(name),
  ])) as ToolApprovalConfiguration<ToolSet, never>;
  return { tools, toolApproval };
}
