// The back end's SQL text operations, per dialect: formatting, statement bounds, read-only and DDL checks.
import { readPackedValue } from "../../shared/decoder/reader";
import { asArrayBuffer, invoke } from "../../shared/ipc";

export interface StatementPosition { startLine: number; startColumn: number; endLine: number; endColumn: number }
export interface DdlType { table: boolean; suggest: boolean }

/**
 * statements_position answers in the packed encoding: one flat array of numbers, four per statement
 * (startLine, startColumn, endLine, endColumn). A long script has tens of thousands of statements; as
 * numbers they cost far less to write, carry and read than as JSON objects.
 */
export function statementPositionsOf(reply: unknown): StatementPosition[] {
  const numbers = readPackedValue(asArrayBuffer(reply));
  if (!Array.isArray(numbers) || numbers.length % 4 !== 0) throw "statements_position sent no list of positions";
  const out = new Array<StatementPosition>(numbers.length / 4);
  for (let i = 0, at = 0; at < numbers.length; i++, at += 4) {
    out[i] = { startLine: numbers[at] as number, startColumn: numbers[at + 1] as number, endLine: numbers[at + 2] as number, endColumn: numbers[at + 3] as number };
  }
  return out;
}

export const SqlTextCommands = {
  format: (sql: string) => invoke<string>("format", { sql }),
  minify: (db: string, sql: string) => invoke<string>("minify", { db, sql }),
  statementsPosition: async (db: string, sql: string): Promise<StatementPosition[]> =>
    statementPositionsOf(await invoke<ArrayBuffer>("statements_position", { db, sql })),
  statementReadonly: (db: string, sql: string) => invoke<boolean>("statement_readonly", { db, sql }),
  ddlType: (db: string, sqls: string[]) => invoke<DdlType>("ddl_type", { db, sqls }),
};
