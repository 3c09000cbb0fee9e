// The "Database" dropdown: backup, and for kinds that switch databases, a new
// database and the list to switch to. Switching reconnects this window with a
// copy of its connection; the stored connection keeps its database.
import { useQuery } from "@tanstack/react-query";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import type { ConnectionItem } from "../../shared/connection-record";
import { showBackupWindow } from "../../shared/commands";
import { errorText } from "../../shared/ipc";
import { useTranslation } from "../../shared/i18n/translation";
import { showFailure } from "../../shared/ui/failure";
import { Tooltip } from "../../shared/ui/tooltip";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { databaseClient } from "../dialect";
import { connectionState, useConnectionState } from "../workspace-state/page-state";
import { showNewObjectDialog } from "./new-object-dialog";

const DATABASE_OPTION: Record<string, string> = {
  PostgreSQL: "database", CockroachDB: "database", MariaDB: "database", MySQL: "database", MSSQL: "database",
  chDB: "database", ClickHouse: "database", Databend: "database", BigQuery: "dataset", Databricks: "catalog", Presto: "catalog", Trino: "catalog",
};

/** A deep copy of the connection in another database, or null for kinds that have none. */
export function switchedConnection(connection: ConnectionItem, database: string): ConnectionItem | null {
  const field = DATABASE_OPTION[connection.config.type];
  if (!field) return null;
  const copy = structuredClone(connection);
  const options = (copy.config.options ?? {}) as Record<string, unknown>;
  options[field] = database;
  copy.config.options = options;
  return copy;
}

export function switchDatabase(database: string): void {
  const copy = switchedConnection(connectionState().get().connection, database);
  if (copy) void connectionState().connect(copy);
}

export function DatabaseMenuButton(): ReactNode {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLSpanElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(anchor, open, close);
  // A reconnect (a switched database, the Database menu's Reconnect) ends what the menu offered.
  const { connectID } = useConnectionState();
  useEffect(close, [connectID, close]);
  return (
    <span className="ws-popover-anchor" ref={anchor}>
      <Tooltip content={t("database")}>
        <button className="icon-button ws-icon" aria-label={t("database")} data-testid="database-menu-button" onClick={() => setOpen(!open)}>⛁</button>
      </Tooltip>
      {open ? <DatabaseMenu close={() => setOpen(false)} /> : null}
    </span>
  );
}

function DatabaseMenu({ close }: { close: () => void }): ReactNode {
  const { t } = useTranslation();
  const state = useConnectionState();
  const switchable = !state.isKv && databaseClient.allowSwitchDatabase();
  const list = useQuery({
    queryKey: ["database-list", state.connectID],
    queryFn: async () => (await databaseClient.databases()) ?? { current: "", items: [] },
    enabled: switchable && state.connectID !== null && state.connectedID !== null,
    staleTime: 0,
    refetchOnMount: "always",
  });
  const newDatabase = async () => {
    close();
    const name = await showNewObjectDialog(t("newDatabase"), (n) => databaseClient.createDatabaseSql(n));
    if (name !== null) switchDatabase(name);
  };
  return (
    <div className="ws-menu" role="menu" data-popover data-testid="database-menu" style={{ maxHeight: window.innerHeight - 92 }}>
      <button role="menuitem" className="ws-menu-item" onClick={() => { close(); void showBackupWindow(state.connection).catch((e) => showFailure("error", e)); }}>
        {t("backupDatabase")}
      </button>
      {switchable ? (
        <>
          <div className="ws-menu-separator" />
          <button role="menuitem" className="ws-menu-item" onClick={() => void newDatabase()}>{t("newDatabase")}</button>
          <div className="ws-menu-separator" />
          <div className="ws-menu-label">{t("database")}</div>
          {state.connectedID === null || (list.isPending && !list.data) ? <div className="ws-menu-note">{t("loading")}</div>
            : list.isError ? <div className="ws-menu-note error-text">{errorText(list.error)}</div>
            : list.data?.items.map((name) => (
              <button key={name} role="menuitem" className="ws-menu-item" onClick={() => { close(); switchDatabase(name); }}>
                {name === list.data.current ? <span className="ws-current-dot" aria-label="current" /> : null}{name}
              </button>
            ))}
        </>
      ) : null}
    </div>
  );
}
