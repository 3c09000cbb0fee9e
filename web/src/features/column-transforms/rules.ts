// Column transform rules: integer columns that hold Unix times are drawn as
// dates. Rules are stored once for the application, compiled per page and
// matched against each result's columns (first matching rule wins).
import { s, type Schema } from "../../shared/schema";

export type TransformKind = "MS_TO_UTC" | "MS_TO_LOCAL" | "S_TO_UTC" | "S_TO_LOCAL";
export const TRANSFORM_KINDS: readonly TransformKind[] = ["MS_TO_UTC", "MS_TO_LOCAL", "S_TO_UTC", "S_TO_LOCAL"];

export interface TransformRule { table: string; column: string; type: TransformKind }

export interface CompiledRule { table: RegExp | null; column: RegExp; type: TransformKind }

export enum TimestampUnit { MS = 0, S = 1 }
export enum TimestampZone { UTC = 0, Local = 1 }
export interface TimestampRule { type: TimestampUnit; timeZone: TimestampZone }
/** Column index → how its numbers are shown as dates. */
export type TimestampColumns = Map<number, TimestampRule>;

export const transformRulesSchema: Schema<TransformRule[]> = s.array(
  s.object({ table: s.string, column: s.string, type: s.literal(...TRANSFORM_KINDS) }),
);

const DISPLAY: Record<TransformKind, TimestampRule> = {
  MS_TO_UTC: { type: TimestampUnit.MS, timeZone: TimestampZone.UTC },
  MS_TO_LOCAL: { type: TimestampUnit.MS, timeZone: TimestampZone.Local },
  S_TO_UTC: { type: TimestampUnit.S, timeZone: TimestampZone.UTC },
  S_TO_LOCAL: { type: TimestampUnit.S, timeZone: TimestampZone.Local },
};

export function displayRule(kind: TransformKind): TimestampRule {
  return DISPLAY[kind];
}

function compile(source: string): RegExp | null {
  try {
    return new RegExp(source);
  } catch {
    return null;
  }
}

/** Drops the rules that cannot apply: an invalid table or column expression, or an empty column. */
export function compileRules(rules: readonly TransformRule[]): CompiledRule[] {
  const out: CompiledRule[] = [];
  for (const rule of rules) {
    let table: RegExp | null = null;
    if (rule.table !== "") {
      table = compile(rule.table);
      if (!table) continue;
    }
    if (rule.column === "") continue;
    const column = compile(rule.column);
    if (!column) continue;
    out.push({ table, column, type: rule.type });
  }
  return out;
}

/** The first invalid expression as "#n [table|column]: message", or null when all compile. */
export function checkRules(rules: readonly TransformRule[]): string | null {
  for (const [index, rule] of rules.entries()) {
    for (const kind of ["table", "column"] as const) {
      try {
        new RegExp(rule[kind]);
      } catch (error) {
        const message = error instanceof Error ? error.message : String(error);
        return `#${index + 1} [${kind}]: ${message}`;
      }
    }
  }
  return null;
}

/**
 * The timestamp columns of a result: for each column the first rule whose table
 * matcher is null or matches the table view's table, and whose column matcher
 * matches the column's name. A query result (no table) only takes rules without
 * a table expression. None when nothing applies.
 */
export function timestampColumns(
  table: string | null | undefined,
  columns: readonly { name: string }[],
  rowCount: number,
  rules: readonly CompiledRule[],
): TimestampColumns | undefined {
  if (rules.length === 0 || rowCount === 0 || columns.length === 0) return undefined;
  const map: TimestampColumns = new Map();
  columns.forEach((column, index) => {
    const rule = rules.find(
      (r) => (r.table === null || (typeof table === "string" && r.table.test(table))) && r.column.test(column.name),
    );
    if (rule) map.set(index, displayRule(rule.type));
  });
  return map.size ? map : undefined;
}
