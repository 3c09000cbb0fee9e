// The back end's SQL text operations, per dialect: formatting, statement bounds, read-only and DDL checks.
import { invoke } from "../../shared/ipc";

export interface StatementPosition { startLine: number; startColumn: number; endLine: number; endColumn: number }
export interface DdlType { table: boolean; suggest: boolean }

export const SqlTextCommands = {
  format: (sql: string) => invoke<string>("format", { sql }),
  minify: (db: string, sql: string) => invoke<string>("minify", { db, sql }),
  statementsPosition: (db: string, sql: string) => invoke<StatementPosition[]>("statements_position", { db, sql }),
  statementReadonly: (db: string, sql: string) => invoke<boolean>("statement_readonly", { db, sql }),
  ddlType: (db: string, sqls: string[]) => invoke<DdlType>("ddl_type", { db, sqls }),
};
