// Running a widget's stored SQL. A blank source fails without reaching the
// back end. On a read-only connection the source must pass the read-only test
// first: a stored writing statement would otherwise fire on every refresh.
import type { QueryOutput } from "../database-session/commands";

export const NO_DATA_SOURCE = "Error: No data source";

export interface WidgetQueryDeps {
  readonly: boolean;
  statementReadonly(sql: string): Promise<boolean>;
  query(sql: string): Promise<QueryOutput>;
  readonlyError: string;
}

export async function runWidgetQuery(deps: WidgetQueryDeps, source: string): Promise<QueryOutput> {
  if (source.trim() === "") throw new Error(NO_DATA_SOURCE);
  if (deps.readonly && !(await deps.statementReadonly(source))) throw new Error(deps.readonlyError);
  return deps.query(source);
}

/** The time between automatic runs, or null for none. */
export function refreshPeriodMs(interval: number): number | null {
  return interval === 0 ? null : Math.max(interval, 5) * 1000;
}
