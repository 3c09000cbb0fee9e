// What the function, extension and trigger managers read and change. A kind
// without the operation throws "Unsupported".
import { UNSUPPORTED } from "../kinds/rows/values";
import { text, type CatalogSource, type Rows } from "./catalog";
import { EXTENSIONS_SQL, extensionKinds, setupExtensionSql, type ExtensionRequest, type TriggerField } from "../kinds/rows/routine-statements";
import { schemaFunctionsSql, schemaTriggersSource } from "./by-kind";

export type { ExtensionRequest, TriggerField } from "../kinds/rows/routine-statements";

export interface FunctionRecord { name: string; args: string; returnType: string; sql: string }
export interface ExtensionRecord {
  name: string; defaultVersion: string; installedVersion: string | null; comment: string; schema: string | null;
}
export interface TriggerRecord {
  name: string; tableName: string; sql: string;
  functionName?: string; timing?: string; action?: string; enabledMode?: string;
}

/** The managers' sources also change things: extensions are installed through `execute`. */
export interface RoutineSource extends CatalogSource { execute: (sql: string) => Promise<unknown> }

const orNull = (cell: unknown): string | null => (cell === null || cell === undefined ? null : String(cell));

export const foldFunctions = (rows: Rows): FunctionRecord[] =>
  rows.map((r) => ({ name: text(r[0]), args: text(r[1]), returnType: text(r[2]), sql: text(r[3]) }));

export const foldExtensions = (rows: Rows): ExtensionRecord[] =>
  rows.map((r) => ({
    name: text(r[0]), defaultVersion: text(r[1]), installedVersion: orNull(r[2]), comment: text(r[3]), schema: orNull(r[4]),
  }));

/** Each kind's cells name their own fields; fields a kind does not report are absent from its records. */
export function foldTriggers(fields: readonly TriggerField[], rows: Rows): TriggerRecord[] {
  return rows.map((r) => {
    const record: Record<string, string> = {};
    fields.forEach((field, i) => { record[field] = text(r[i]); });
    return record as unknown as TriggerRecord;
  });
}

export async function schemaFunctions(c: CatalogSource, schema: string): Promise<FunctionRecord[]> {
  const sql = schemaFunctionsSql[c.type];
  if (!sql) throw UNSUPPORTED;
  return foldFunctions(await c.select(sql(c.escape, schema)));
}

export async function extensions(c: CatalogSource): Promise<ExtensionRecord[]> {
  if (!extensionKinds.includes(c.type)) throw UNSUPPORTED;
  return foldExtensions(await c.select(EXTENSIONS_SQL));
}

export async function setupExtension(c: RoutineSource, request: ExtensionRequest): Promise<void> {
  if (!extensionKinds.includes(c.type)) throw UNSUPPORTED;
  await c.execute(setupExtensionSql(c.escape, request));
}

export async function schemaTriggers(c: CatalogSource, schema: string): Promise<TriggerRecord[]> {
  const source = schemaTriggersSource[c.type];
  if (!source) throw UNSUPPORTED;
  return foldTriggers(source.fields, await c.select(source.sql(c.escape, schema)));
}
