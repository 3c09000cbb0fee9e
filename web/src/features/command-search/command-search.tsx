// Ctrl+P: one list of actions, connections, tables and saved queries, fuzzy
// filtered as the user types; Enter or a click runs the selected entry.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { ConnectionItem } from "../../shared/connection-record";
import { newDatabaseWindow, showBackupWindow, showConnectionsWindow } from "../../shared/commands";
import { listen } from "../../shared/ipc";
import { useTranslation } from "../../shared/i18n/translation";
import { queryClient } from "../../shared/startup";
import { useStore } from "../../shared/store";
import { showFailure } from "../../shared/ui/failure";
import { connectionCommands } from "../connections/commands";
import { databaseClient } from "../dialect";
import { useFuzzyFilter } from "../fuzzy-filter";
import { createSavedQuery, openSavedQuery, useSavedQueries } from "../schema-tree/saved-queries";
import { openPreview } from "../schema-tree/table-actions";
import { useTableMap } from "../schema-tree/table-map";
import { useDebouncedText } from "../schema-tree/use-debounced";
import { commandSearchOpen, connectionState, reconnect, toggleChatPanel, useConnectionState } from "../workspace-state/page-state";
import { TabKind, tabStore } from "../workspace-state/tab-store";
import { VirtualList, type VirtualListHandle } from "../layout/virtual-list";
import { LineIcon } from "../workspace/tab-icon";
import { CommandItemType, commandIcon, commandItems, isNamedItem, moveSelection, systemSchemasLast, type CommandItem } from "./items";

const CONNECTIONS_KEY = ["connections"] as const;

function run(item: CommandItem): void {
  const T = CommandItemType;
  const state = connectionState().get();
  const fail = (e: unknown) => showFailure("error", e);
  switch (item.type) {
    case T.NewTable: tabStore.switchTabTo({ type: TabKind.Create }); break;
    case T.NewQuery: void createSavedQuery("SQL Query", "").catch((e) => showFailure("createFailed", e)); break;
    case T.AiAssistant: toggleChatPanel(); break;
    case T.ManageConnection: void showConnectionsWindow().catch(fail); break;
    case T.Dashboard: tabStore.switchTabTo({ type: TabKind.Dashboard }); break;
    case T.SchemaManager: tabStore.switchTabTo({ type: TabKind.SchemaManager }); break;
    case T.FunctionManager: tabStore.switchTabTo({ type: TabKind.FunctionManager }); break;
    case T.TriggerManager: tabStore.switchTabTo({ type: TabKind.TriggerManager }); break;
    case T.ExtensionManager: tabStore.switchTabTo({ type: TabKind.ExtensionManager }); break;
    case T.KeyConsole: tabStore.switchTabTo({ type: TabKind.KeyConsole }); break;
    case T.Table: openPreview(item.data, item.tableType); break;
    case T.Query: openSavedQuery(item.data); break;
    case T.Connection:
      if (item.data.cid === state.connection.cid) void connectionState().connect(item.data);
      else void newDatabaseWindow(item.data, false, false).catch(fail);
      break;
    case T.Reconnect: reconnect(); break;
    case T.BackupDatabase: void showBackupWindow(state.connection).catch(fail); break;
  }
}

export function CommandSearch(): ReactNode {
  const open = useStore(commandSearchOpen);
  useEffect(() => listen("refresh-connections", () => void queryClient.invalidateQueries({ queryKey: CONNECTIONS_KEY })), []);
  return open ? <CommandSearchDialog /> : null;
}

function CommandSearchDialog(): ReactNode {
  const { t } = useTranslation();
  const state = useConnectionState();
  const connections = useQuery({ queryKey: CONNECTIONS_KEY, queryFn: connectionCommands.list, refetchOnMount: "always", staleTime: 0 });
  const tables = useTableMap();
  const queries = useSavedQueries();
  const [typed, setTyped] = useState("");
  const applied = useDebouncedText(typed, 200);
  const [selected, setSelected] = useState<number | null>(null);
  const list = useRef<VirtualListHandle>(null);
  const entries = commandItems({
    isKv: state.isKv, features: databaseClient.features, connections: (connections.data ?? []) as unknown as ConnectionItem[], tables: tables.data, queries: queries.data,
  });
  const matched = useFuzzyFilter(entries, applied, (item) => item.title);
  const shown = useMemo(() => systemSchemasLast(matched), [matched]);
  const close = () => commandSearchOpen.set(false);

  useEffect(() => {
    if (selected === null && shown.length > 0) setSelected(0);
    else if (selected !== null && selected >= shown.length) setSelected(null);
  }, [selected, shown.length]);

  const choose = (item: CommandItem | undefined) => {
    if (!item) return;
    close();
    run(item);
  };
  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === "Escape") { e.preventDefault(); close(); }
    else if (e.key === "ArrowUp" || e.key === "ArrowDown") {
      e.preventDefault();
      const next = moveSelection(selected, shown.length, e.key);
      setSelected(next);
      if (next !== null) list.current?.scrollIntoView(next);
    } else if (e.key === "Enter") { e.preventDefault(); choose(selected === null ? undefined : shown[selected]); }
  };

  return (
    <div className="ws-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="ws-command-search" role="dialog" aria-label={t("quickSearch")}>
        <input className="ws-command-input" autoFocus placeholder={t("search")} spellCheck={false} autoComplete="off" autoCorrect="off" autoCapitalize="off"
          value={typed} onKeyDown={onKey}
          onChange={(e) => { setTyped(e.target.value); setSelected(null); list.current?.scrollToTop(); }} />
        <VirtualList handle={list} items={shown} rowHeight={36} overscan={6} paddingStart={8} paddingEnd={8} empty={t("noSearchResult")} testId="command-list"
          row={(item, i) => (
            <div className={`ws-command-row${i === selected ? " selected" : ""}`} role="option" aria-selected={i === selected} data-type={item.type}
              onMouseEnter={() => setSelected(i)} onMouseDown={(e) => e.preventDefault()} onClick={() => choose(item)}>
              <LineIcon name={commandIcon(item)} className="ws-tab-icon ws-command-icon" />
              {/* A table, query or connection is named by the user: no text of the interface. */}
              <span className="ws-command-title" translate={isNamedItem(item) ? "no" : undefined}>{item.title}</span>
            </div>
          )} />
      </div>
    </div>
  );
}
