// The workspace's dashboard tab: the window's connection, its read-only mode
// and the editor's completion words handed to the dashboard.
import { useMemo, type ReactNode } from "react";
import { t } from "../../shared/i18n/translation";
import { databaseClient } from "../dialect";
import { isReadonly } from "../schema-tree/table-actions";
import { SqlTextCommands } from "../sql-text/commands";
import { useSqlCompletions } from "../sql-editor/use-sql-completions";
import { EditorWordsContext } from "../sql-editor/code-editor-slot";
import { useConnectionState } from "../workspace-state/page-state";
import { DashboardView } from "./dashboard-view";
import type { WidgetQueryDeps } from "./widget-query";

export function DashboardPanel({ hidden }: { hidden: boolean }): ReactNode {
  const state = useConnectionState();
  const readonly = isReadonly(state.connection);
  // Without an open connection the words are not asked for; the editor keeps the ones it has.
  const connected = state.connectedID !== null;
  const { completions, language } = useSqlCompletions(connected ? databaseClient : null, connected ? `${state.connection.cid}\u0000${state.connectedID}` : null);
  const words = useMemo(() => ({ completions, language }), [completions, language]);
  const deps = useMemo<WidgetQueryDeps>(() => ({
    readonly,
    statementReadonly: (sql) => SqlTextCommands.statementReadonly(databaseClient.type, sql),
    query: (sql) => databaseClient.query(sql),
    readonlyError: t("connectionReadonlyError"),
  }), [readonly]);
  return (
    <EditorWordsContext.Provider value={words}>
      <DashboardView cid={state.connection.cid} client={databaseClient} deps={deps} connectAttempt={state.connectedID ?? 0} visible={!hidden} />
    </EditorWordsContext.Provider>
  );
}
