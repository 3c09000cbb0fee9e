// The back end's SQL text operations, per dialect: formatting, statement bounds, read-only and DDL checks.
import { invoke } from "../../shared/ipc";

export interface StatementPosition { startLine: number; startColumn: number; endLine: number; endColumn: number }
export interface DdlType { table: boolean; suggest: boolean }

/** statements_position's reply: one {startLine, startColumn, endLine, endColumn} per statement, in text order. */
export function statementPositionsOf(reply: unknown): StatementPosition[] {
  if (!Array.isArray(reply)) throw "statements_position sent no list of positions";
  for (const p of reply as unknown[]) {
    const q = p as Partial<StatementPosition> | null;
    if (typeof q !== "object" || q === null || typeof q.startLine !== "number" || typeof q.startColumn !== "number"
      || typeof q.endLine !== "number" || typeof q.endColumn !== "number") throw "statements_position sent no list of positions";
  }
  return reply as StatementPosition[];
}

export const SqlTextCommands = {
  format: (sql: string) => invoke<string>("format", { sql }),
  minify: (db: string, sql: string) => invoke<string>("minify", { db, sql }),
  statementsPosition: async (db: string, sql: string): Promise<StatementPosition[]> =>
    statementPositionsOf(await invoke<unknown>("statements_position", { db, sql })),
  statementReadonly: (db: string, sql: string) => invoke<boolean>("statement_readonly", { db, sql }),
  ddlType: (db: string, sqls: string[]) => invoke<DdlType>("ddl_type", { db, sqls }),
};
