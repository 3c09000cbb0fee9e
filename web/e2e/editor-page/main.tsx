// Test page of the SQL editor (not part of the application): connects the
// window's connection, mounts SqlEditor with that connection's completion
// items, and keeps what the browser tests and the benchmark look at in
// window.__editorTest. #kind=<kind> skips connecting and only sets the kind.
import "../../src/shared/boot/text";
import "../../src/shared/boot/startup";
import "../../src/styles/db.css";
import { useState, type ReactNode } from "react";
import { databaseClient, isDatabaseType, type DatabaseType } from "../../src/features/dialect";
import {
  SqlEditor, SqlPreview, useSqlCompletions, setEditorLanguage, databaseStruct, RunSqlType,
  type SqlEditorHandle, type EditorLanguage, type CompletionItem,
} from "../../src/features/sql-editor";
import { monaco } from "../../src/features/sql-editor/monaco";
import { structSource } from "../../src/features/sql-editor/by-kind";
import { SqlTextCommands } from "../../src/features/sql-text/commands";
import { errorText } from "../../src/shared/ipc";
import { startupConnection } from "../../src/shared/page-values";
import { MONOSPACE_FONT } from "../../src/shared/settings/local-storage";
import { render } from "../../src/shared/startup";

interface EditorRun { type: RunSqlType; sql: string | string[] | null; done: boolean }
interface EditorTest {
  state: "connecting" | "ready" | "failed";
  error?: string;
  handle?: SqlEditorHandle;
  runs: EditorRun[];
  value: string;
  completionCount: number;
  /** Tokens of one text under a kind's tokenizer with the given words: [offset, type] per token, per line. */
  tokenize(kind: DatabaseType, text: string, keywords?: string[], functions?: string[]): Promise<[number, string][][]>;
  struct(): Promise<{ ms: number; counts: Record<string, number> }>;
  /** The kind's structure statement, when one statement serves. */
  structSql(): string | null;
  /** One statements_position call on a text: its round trip and the number of statements. */
  positions(text: string): Promise<{ ms: number; count: number }>;
  editor(): monaco.editor.ICodeEditor | undefined;
  /** Hands the editor these completion items in place of the connection's (the benchmark's catalog without a server). */
  setCompletions(items: CompletionItem[]): void;
}
const test: EditorTest = {
  state: "connecting", runs: [], value: "", completionCount: 0,
  async tokenize(kind, text, keywords = [], functions = []) {
    await setEditorLanguage({ databaseType: kind, keywords, functions });
    return monaco.editor.tokenize(text, "sql").map((line) => line.map((t) => [t.offset, t.type] as [number, string]));
  },
  async struct() {
    const started = performance.now();
    const s = await databaseStruct(databaseClient);
    return { ms: performance.now() - started, counts: Object.fromEntries(Object.entries(s).map(([k, v]) => [k, v.length])) };
  },
  structSql: () => { const source = structSource[databaseClient.type]; return source.from === "rows" ? source.sql : null; },
  async positions(text) {
    const started = performance.now();
    const found = await SqlTextCommands.statementsPosition(databaseClient.type, text);
    return { ms: performance.now() - started, count: found.length };
  },
  editor: () => monaco.editor.getEditors()[0],
  setCompletions: () => { throw new Error("the editor is not shown yet"); },
};
(window as unknown as { __editorTest: EditorTest }).__editorTest = test;

const params = new URLSearchParams(location.hash.slice(1));
const initial = params.get("sql") ?? "";

function Page({ kind, connected }: { kind: DatabaseType; connected: boolean }): ReactNode {
  const [value, setValue] = useState(initial);
  const read = useSqlCompletions(connected ? databaseClient : null, connected ? "editor-test" : null);
  const [given, setGiven] = useState<CompletionItem[] | null>(null);
  test.setCompletions = setGiven;
  const completions = given ?? read.completions;
  const language = read.language;
  const fallback: EditorLanguage = { databaseType: kind, keywords: ["SELECT", "FROM", "WHERE", "INSERT", "INTO", "VALUES", "AS"], functions: [] };
  test.completionCount = completions?.length ?? 0;
  return (
    <main className="page-body" style={{ flexDirection: "column", height: "100%", display: "flex" }} data-testid="editor-page">
      <div style={{ flex: 1, minHeight: 0 }}>
        <SqlEditor
          editorID="editor-test"
          value={value}
          onChange={(v) => { test.value = v; setValue(v); }}
          databaseType={kind}
          language={language ?? fallback}
          completions={completions}
          onInit={(handle) => { test.handle = handle; }}
          onRunSql={(type) => {
            // Runs keep their order; a run that had to read fresh bounds is filled in when they arrive.
            const run: EditorRun = { type, sql: null, done: false };
            test.runs.push(run);
            void Promise.resolve(test.handle?.getSQL(type) ?? null).then((sql) => { run.sql = sql; run.done = true; });
          }}
        />
      </div>
      {params.get("preview") ? <SqlPreview sql={value} paddingHeight={8} /> : null}
      <div data-testid="editor-status" style={{ padding: "4px 8px", fontSize: 12 }}>
        {kind} · {completions === null ? "no completions yet" : `${completions.length} completion items`}
      </div>
    </main>
  );
}

async function run(): Promise<void> {
  await document.fonts.load(`12px "${MONOSPACE_FONT}"`);
  const only = params.get("kind");
  if (only !== null && isDatabaseType(only)) {
    test.state = "ready";
    render(<Page kind={only} connected={false} />);
    return;
  }
  const connection = startupConnection();
  await databaseClient.connect(connection.config);
  test.state = "ready";
  render(<Page kind={databaseClient.type} connected />);
}

run().catch((error) => {
  test.state = "failed";
  test.error = errorText(error);
  document.body.textContent = test.error;
});
