// The connection manager: the list pane (menus, search, list, update strip)
// and the form of the selected connection. The form edits a deep copy;
// nothing reaches the local store before Save or Connect.
import { useQuery } from "@tanstack/react-query";
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { copyText } from "../../shared/ui/clipboard";
import { emit, errorText, listen } from "../../shared/ipc";
import { t, tf, useTranslation } from "../../shared/i18n/translation";
import { events } from "../../shared/settings/events";
import { holdBackStore, type HeldBackStore } from "../../shared/pending-stores";
import { queryClient } from "../../shared/startup";
import { showContextMenu, type ContextMenuItem } from "../../shared/ui/context-menu";
import { showMessageBox } from "../../shared/ui/message-box";
import { EmptyLogo } from "../../shared/ui/status";
import { useUpdateBadge } from "../../shared/update";
import { platform } from "../../shell";
import { createConnectionConfig } from "../connection-forms/defaults";
import type { ConnectionItem } from "../kinds/rows/connection-options";
import { FormFooter } from "../connection-forms/footer";
import { ConnectionForm } from "../connection-forms/form";
import { NEW_MENU_ORDER } from "../connection-forms/kinds";
import { ft } from "../kinds/rows/form-texts";
import { confirmSecretReferences, copyMark, markImported } from "../connection-forms/trust";
import { useFuzzyFilter } from "../fuzzy-filter";
import { connectionCommands } from "./commands";
import { ConnectionList } from "./connection-list";
import { ExportDialog } from "./export-dialog";
import { ImportUrlDialog } from "./import-url-dialog";
import { SearchBox } from "./search-box";
import { SplitView } from "./split-view";
import { importConnections, exportConnections } from "./transfer";

export const CONNECTIONS_KEY = ["connections"] as const;
const SEARCH_DELAY = 200;

interface Selection {
  item: ConnectionItem;
  /** Came from "Import from URL" and its command or file references are not confirmed yet. */
  imported: boolean;
  /** Rebuilds the form when another connection is chosen or a new one is stored. */
  serial: number;
  /** Changes only when another connection is chosen: the footer's check mark outlives the first Save. */
  chosen: number;
}

const failure = (title: string) => (error: unknown) => showMessageBox(title, errorText(error), "error");
const refresh = () => void queryClient.invalidateQueries({ queryKey: CONNECTIONS_KEY });

/** Opens a stored connection in its database window, rebuilding an open one with the current configuration. */
async function openConnection(item: ConnectionItem, closeConnectionsWindow: boolean): Promise<void> {
  if (!(await confirmSecretReferences(item))) return;
  await connectionCommands.openWindow(item, closeConnectionsWindow).catch(failure(t("error")));
}

/** The shown search text follows every key; the committed one follows 200 ms later, at once when emptied. */
function useSearch(): { shown: string; committed: string | null; change: (text: string) => void } {
  const [shown, setShown] = useState("");
  const [committed, setCommitted] = useState<string | null>(null);
  const held = useRef<HeldBackStore | null>(null);
  useEffect(() => {
    connectionCommands.getSearch().then(
      (text) => { setShown(text ?? ""); setCommitted(text ?? ""); },
      () => setCommitted(""),
    );
    return () => held.current?.cancel();
  }, []);
  const commit = (text: string) => {
    setCommitted(text);
    return connectionCommands.setSearch(text).catch(() => undefined);
  };
  const change = (text: string) => {
    setShown(text);
    held.current?.cancel();
    if (text === "") void commit(text);
    else held.current = holdBackStore(SEARCH_DELAY, () => commit(text));
  };
  return { shown, committed, change };
}

function UpdateStrip(): ReactNode {
  const { t } = useTranslation();
  const available = useUpdateBadge();
  if (!available) return null;
  return (
    <div className="list-footer">
      <span className="update-dot" data-testid="update-badge" aria-hidden="true" />
      <button type="button" className="icon-button" onClick={() => void connectionCommands.showSettingsWindow("general").catch(failure(t("error")))}>
        {t("installUpdate")}
      </button>
    </div>
  );
}

export function ConnectionManager(): ReactNode {
  const { t: tr } = useTranslation();
  const list = useQuery({ queryKey: CONNECTIONS_KEY, queryFn: connectionCommands.list });
  const items = list.data;
  const { refetch } = list;
  useEffect(() => listen(events.refreshConnections, () => void refetch()), [refetch]);

  const search = useSearch();
  const filtered = useFuzzyFilter(items, search.committed, (c) => c.name);
  const [selection, setSelection] = useState<Selection | null>(null);
  const [highlight, setHighlight] = useState<string | null>(null);
  const [dialog, setDialog] = useState<"url" | "export" | null>(null);
  const serial = useRef(0);

  const select = useCallback((item: ConnectionItem, imported = false) => {
    const next = ++serial.current;
    setSelection({ item: structuredClone(item), imported, serial: next, chosen: next });
    setHighlight(null);
  }, []);
  useEffect(() => setHighlight(null), [search.committed]);

  const setCached = (next: ConnectionItem[]) => queryClient.setQueryData(CONNECTIONS_KEY, next);

  const reorder = (order: ConnectionItem[]) => {
    if (search.committed) return; // the filtered order is not the stored one
    setCached(order);
    void connectionCommands.sort(order.map((c) => c.cid)).catch(failure(t("error")));
  };

  const duplicate = async (item: ConnectionItem) => {
    try {
      const name = `${item.name} Copy`;
      const cid = await connectionCommands.create(name, item.config);
      await copyMark(item.cid, cid);
      const current = queryClient.getQueryData<ConnectionItem[]>(CONNECTIONS_KEY) ?? [];
      const at = current.findIndex((c) => c.cid === item.cid);
      const next = [...current];
      next.splice(at < 0 ? next.length : at + 1, 0, { cid, name, config: structuredClone(item.config) });
      setCached(next);
      await connectionCommands.sort(next.map((c) => c.cid));
    } catch (error) {
      failure(t("error"))(error);
    }
  };

  const copyUrl = async (item: ConnectionItem, includeSecrets: boolean) => {
    try {
      const { toConnectionURL } = await import("../connection-urls/connection-url");
      await copyText(await toConnectionURL(item, { includeSecrets }));
    } catch (error) {
      failure(t("error"))(error);
    }
  };

  const remove = (item: ConnectionItem) => {
    showMessageBox(t("deleteConnection"), tf("deleteMessage", item.name), "delete", {
      label: t("delete"),
      primary: true,
      onClick: () => {
        connectionCommands.remove(item.cid).then(() => {
          setSelection((s) => (s && ((items?.length ?? 0) <= 1 || s.item.cid === item.cid) ? null : s));
          emit(events.refreshConnections);
        }, failure(t("deleteFailed")));
      },
    });
  };

  const itemMenu = (item: ConnectionItem) => {
    setHighlight(item.cid);
    const entries: ContextMenuItem[] = [
      { label: t("connectInNewWindow"), onClick: () => void openConnection(item, false) },
      { label: t("duplicate"), separator: true, onClick: () => void duplicate(item) },
      { label: t("copyAsURL"), onClick: () => void copyUrl(item, false) },
      { label: ft("copyAsURLWithSecrets"), onClick: () => void copyUrl(item, true) },
      { label: t("backup"), separator: true, onClick: () => void connectionCommands.showBackupWindow(item).catch(failure(t("error"))) },
      { label: t("delete"), separator: true, onClick: () => remove(item) },
    ];
    showContextMenu(entries, () => setHighlight(null));
  };

  const newMenu = () => {
    showContextMenu([
      { label: t("importFromURL"), onClick: () => setDialog("url") },
      ...NEW_MENU_ORDER.map((kind, i) => ({ label: kind, separator: i === 0, onClick: () => select(createConnectionConfig(kind)) })),
    ]);
  };

  const moreMenu = () => {
    showContextMenu([
      { label: t("settings"), onClick: () => void connectionCommands.showSettingsWindow().catch(failure(t("error"))) },
      { label: t("connection"), separator: true, disabled: true, onClick: () => undefined },
      { label: t("import"), onClick: () => void importConnections().finally(refresh) },
      { label: t("export"), disabled: !items || items.length === 0, onClick: () => setDialog("export") },
    ]);
  };

  const onSearchKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (filtered.length === 0) return;
    const at = filtered.findIndex((c) => c.cid === highlight);
    const target = (i: number) => filtered[i]?.cid ?? null;
    // An arrow that cannot move the highlight (at either end) is left to the field.
    if (e.key === "ArrowDown" && at < filtered.length - 1) {
      e.preventDefault();
      setHighlight(target(at + 1));
    } else if (e.key === "ArrowUp" && at > 0) {
      e.preventDefault();
      setHighlight(target(at - 1));
    } else if (e.key === "Enter" && at >= 0) {
      e.preventDefault();
      const held = platform() === "macos" ? e.metaKey : e.ctrlKey;
      const item = filtered[at];
      if (item) void openConnection(item, !held);
    }
  };

  /** Stores the form's item: created when no listed connection has its cid, else updated. */
  const save = async (item: ConnectionItem, confirmed = false): Promise<ConnectionItem> => {
    const current = queryClient.getQueryData<ConnectionItem[]>(CONNECTIONS_KEY) ?? [];
    let stored: ConnectionItem;
    if (!current.some((c) => c.cid === item.cid)) {
      const cid = await connectionCommands.create(item.name, item.config);
      stored = { ...item, cid };
      if (selection?.imported && !confirmed) await markImported(cid, item);
      const next = ++serial.current;
      setSelection((s) => ({ item: structuredClone(stored), imported: false, serial: next, chosen: s?.chosen ?? next }));
    } else {
      await connectionCommands.update(item.cid, item.name, item.config);
      stored = item;
    }
    await refetch();
    return stored;
  };

  const restored = search.committed !== null;
  let listArea: ReactNode = null;
  if (!list.isPending && restored) {
    if (list.isError) listArea = <div className="list-empty error-text">{errorText(list.error)}</div>;
    else if (filtered.length === 0) listArea = <div className="list-empty">{tr("noConnections")}</div>;
    else {
      listArea = (
        <ConnectionList items={filtered} selected={selection?.item.cid || null} highlighted={highlight} canReorder={!search.committed}
          onSelect={(item) => select(item)} onOpen={(item, close) => void openConnection(item, close)} onContextMenu={itemMenu}
          onReorder={reorder} scrollTopSignal={search.committed} />
      );
    }
  }

  const left = (
    <div className="list-pane">
      <div className="list-toolbar">
        <button type="button" className="button new-connection" onClick={newMenu}>{tr("newConnection")}</button>
        <button type="button" className="icon-button" aria-label="…" title="…" onClick={moreMenu}>…</button>
      </div>
      <SearchBox value={search.shown} onChange={search.change} onKeyDown={onSearchKey} onBlur={() => setHighlight(null)} autoFocus />
      <div className="list-area">{listArea}</div>
      <UpdateStrip />
    </div>
  );

  const right = selection ? (
    <div className="form-pane" key={selection.chosen}>
      <div className="form-scroll" key={selection.serial}>
        <ConnectionForm item={selection.item} onChange={(item) => setSelection((s) => (s ? { ...s, item } : s))} />
      </div>
      <FormFooter
        item={selection.item}
        imported={selection.imported}
        onConfirmed={() => setSelection((s) => (s ? { ...s, imported: false } : s))}
        save={(item) => save(item)}
        saveConfirmed={(item) => save(item, true)}
        open={(item) => connectionCommands.openWindow(item, true).then(() => undefined, failure(t("error")))}
      />
    </div>
  ) : <EmptyLogo />;

  return (
    <>
      <SplitView id="connections" defaultSize={240} min={220} max={480} left={left} right={right} />
      {dialog === "url" ? <ImportUrlDialog onClose={() => setDialog(null)} onImported={(item) => select(item, true)} /> : null}
      {dialog === "export" ? (
        <ExportDialog onClose={() => setDialog(null)} onExport={(include) => void exportConnections(items ?? [], include)} />
      ) : null}
    </>
  );
}
