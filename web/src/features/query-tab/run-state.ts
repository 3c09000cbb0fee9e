// One run of a query tab: its statements become tasks that move Waiting ->
// Running -> Over (or Stopped), one after another. A run number that only
// grows decides which run may still touch the task list, so Stop, closing the
// results and a newer run all overtake an older run without waiting for the
// statement it already sent (the back end finishes it; its answer is dropped).
import type { QueryOutput } from "../database-session/commands";
import type { GridData } from "../result-grid/grid-data";

export const TaskStatus = { Running: 0, Waiting: 1, Stopped: 2, Over: 3 } as const;
export type TaskStatus = (typeof TaskStatus)[keyof typeof TaskStatus];

/** A result's rows: lists of cells, or (from the grid's query) read from the packed reply. */
export type TaskResult = { success: true; query: QueryOutput | GridData } | { success: false; error: string };

export interface QueryTask {
  status: TaskStatus;
  name: string;
  sql: string;
  /** Wall-clock milliseconds at which the result arrived. */
  queryTime?: number;
  result?: TaskResult;
}

export interface RunState { isRunning: boolean; tasks: QueryTask[] | undefined }

/** What executing one statement gives: its result and when it arrived. */
export interface Executed { result: TaskResult; queryTime: number }

/** The statement's first word in upper case, or "Unknown" when it does not start with a letter. */
export function statementName(sql: string): string {
  const word = /^\s*([A-Za-z]+)/.exec(sql);
  return word ? word[1]!.toUpperCase() : "Unknown";
}

/** A result tab's label: "{n}. {name}", a name over 12 characters cut to 12 and "...". */
export function resultLabel(n: number, name: string): string {
  return `${n}. ${name.length > 12 ? `${name.slice(0, 12)}...` : name}`;
}

export class TaskRunner {
  private runNumber = 0;
  private state: RunState = { isRunning: false, tasks: undefined };
  private readonly listeners = new Set<() => void>();

  get current(): RunState { return this.state; }
  get run(): number { return this.runNumber; }

  /** Bound, so that it can be handed to `useSyncExternalStore` as it is. */
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => { this.listeners.delete(listener); };
  };

  private set(next: RunState): void {
    this.state = next;
    for (const l of this.listeners) l();
  }

  private replaceTask(index: number, task: QueryTask): void {
    const tasks = this.state.tasks ? [...this.state.tasks] : [];
    tasks[index] = task;
    this.set({ ...this.state, tasks });
  }

  /**
   * Runs the statements strictly one after another; answers the texts of those that succeeded, in order.
   * A statement that cannot be executed at all (its read-only test went unanswered) rejects the run,
   * which then ends as Stop ends it, but only while it is still the current run: a newer run the
   * user started meanwhile is not this one's to stop.
   */
  async start(statements: readonly string[], execute: (sql: string) => Promise<Executed>): Promise<string[]> {
    const mine = ++this.runNumber;
    const tasks = statements.map((sql): QueryTask => ({ status: TaskStatus.Waiting, name: statementName(sql), sql }));
    this.set({ isRunning: true, tasks });
    const succeeded: string[] = [];
    for (let i = 0; i < statements.length && this.runNumber === mine; i++) {
      const sql = statements[i]!;
      this.replaceTask(i, { ...tasks[i]!, status: TaskStatus.Running });
      let done: Executed;
      try {
        done = await execute(sql);
      } catch (e) {
        if (this.runNumber === mine) this.stop();
        throw e;
      }
      if (done.result.success) succeeded.push(sql);
      if (this.runNumber !== mine) break;
      this.replaceTask(i, { ...tasks[i]!, status: TaskStatus.Over, result: done.result, queryTime: done.queryTime });
    }
    if (this.runNumber === mine) this.set({ ...this.state, isRunning: false });
    return succeeded;
  }

  /** Ends the run: tasks not yet answered become Stopped. */
  stop(): void {
    this.runNumber++;
    const tasks = this.state.tasks?.map((t) =>
      t.status === TaskStatus.Running || t.status === TaskStatus.Waiting ? { ...t, status: TaskStatus.Stopped } : t);
    this.set({ isRunning: false, tasks });
  }

  /** Closing the results pane (or a reconnect): the run ends and the task list goes. */
  close(): void {
    this.runNumber++;
    this.set({ isRunning: false, tasks: undefined });
  }
}

/** What executing one statement needs; the tab hands in the bridge, tests their own. */
export interface ExecuteDeps {
  readonly: boolean;
  statementReadonly(sql: string): Promise<boolean>;
  query(sql: string): Promise<QueryOutput | GridData>;
  addHistory(sql: string, error: string | null): void;
  errorText(error: unknown): string;
  readonlyError: string;
  now(): number;
}

/**
 * One statement: refused on a read-only connection when it writes (nothing
 * sent, no history), else sent, and its outcome written to the history
 * without waiting. A failure of the read-only test itself rejects: the run fails.
 */
export async function executeStatement(deps: ExecuteDeps, sql: string): Promise<Executed> {
  const started = deps.now();
  if (deps.readonly && !(await deps.statementReadonly(sql))) {
    return { result: { success: false, error: deps.readonlyError }, queryTime: started };
  }
  try {
    const query = await deps.query(sql);
    deps.addHistory(sql, null);
    return { result: { success: true, query }, queryTime: deps.now() };
  } catch (e) {
    const error = deps.errorText(e);
    deps.addHistory(sql, error);
    return { result: { success: false, error }, queryTime: deps.now() };
  }
}
