// The code editor in the query tab's editor slot. Its chunk (the code editor
// with its workers and style sheet) is fetched when the first query tab opens,
// not with the page; until then the tab shows "Loading". The completion items and editor words
// come from the query panel above, which owns their refresh.
import { createContext, lazy, Suspense, useContext, type ReactNode } from "react";
import { t } from "../../shared/i18n/translation";
import type { DatabaseType } from "../kinds/kinds";
import type { CompletionItem } from "./completion";
import type { EditorLanguage } from "./language";
import type { SqlEditorProps } from "./sql-editor";
import type { SqlHighlightProps } from "./sql-highlight";

const SqlEditor = lazy(() => import("./sql-editor").then((m) => ({ default: m.SqlEditor })));
const SqlHighlight = lazy(() => import("./sql-highlight").then((m) => ({ default: m.SqlHighlight })));

export interface EditorWords { completions: readonly CompletionItem[] | null; language: EditorLanguage | null }
export const EditorWordsContext = createContext<EditorWords>({ completions: null, language: null });

/** The editor's props but the words, which come from the panel; the kind is the open connection's `type` text. */
export type CodeEditorSlotProps = Omit<SqlEditorProps, "databaseType" | "completions" | "language"> & { databaseType: string };

export function CodeEditorSlot(props: CodeEditorSlotProps): ReactNode {
  const words = useContext(EditorWordsContext);
  return (
    <Suspense fallback={<div className="status-center">{t("loading")}</div>}>
      <SqlEditor {...props} databaseType={props.databaseType as DatabaseType} completions={words.completions} language={words.language} />
    </Suspense>
  );
}

// Coloured SQL outside the editor (a result's statement, the assistant's
// cards). The colouring comes with the code editor's chunk, so the page
// shows the plain text until that chunk has arrived.
export function SqlHighlightSlot(props: SqlHighlightProps): ReactNode {
  return (
    <Suspense fallback={<pre className={props.className} style={props.style}>{props.value}</pre>}>
      <SqlHighlight {...props} />
    </Suspense>
  );
}
