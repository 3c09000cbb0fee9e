// The sidebar of a key-value connection: the search box, the namespace with
// its refresh button and menu, and the namespace's keys, page by page.
import { useInfiniteQuery, type InfiniteData, type UseInfiniteQueryResult } from "@tanstack/react-query";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { errorText } from "../../shared/ipc";
import { t, tf, useTranslation } from "../../shared/i18n/translation";
import { queryClient } from "../../shared/startup";
import { useStore } from "../../shared/store";
import { copyText } from "../../shared/ui/clipboard";
import { showContextMenu, type ContextMenuItem } from "../../shared/ui/context-menu";
import { showFailure } from "../../shared/ui/failure";
import { showMessageBox } from "../../shared/ui/message-box";
import { Tooltip } from "../../shared/ui/tooltip";
import { useViewKeys } from "../../shared/ui/view-keys";
import { DatabaseCommands } from "../database-session/commands";
import { isReadonly } from "../schema-tree/table-actions";
import { phaseOf } from "../workspace-state/connection-state";
import { connectionState, useConnectionState } from "../workspace-state/page-state";
import { shortcutLabel } from "../keyboard-shortcuts/shortcut-label";
import { TabKind, tabStore } from "../workspace-state/tab-store";
import { VirtualList } from "../layout/virtual-list";
import { keyDetailKey, reloadNamespaces, useNamespaces } from "./kv-queries";
import { keyPrefixes, menuSearchText } from "./prefixes";
import { chooseNamespace, namespaceLabel, sameKey, type KvKey, type KvKeyPage, type KvNamespace } from "./values";
import "./key-value.css";
import { keyValueTraitsOf } from "./kind-traits";

const SEARCH_DELAY = 1000;

const keysKey = (connectedID: number | null, namespace: string | null, search: string) =>
  ["kv_keys", connectedID, namespace, search] as const;

/** Back to the first page of the listing (after a refresh or a delete). */
function resetKeys(namespace: string | null, search: string): Promise<void> {
  return queryClient.resetQueries({ queryKey: keysKey(connectionState().get().connectedID, namespace, search), exact: true });
}

export function KeyList(): ReactNode {
  const { t } = useTranslation();
  const state = useConnectionState();
  const connected = phaseOf(state) === "connected";
  const namespaces = useNamespaces();
  const [chosen, setChosen] = useState<string | null>(null);
  // While a new connect attempt loads the list again, the choice stands; the answer then settles it.
  const namespace = namespaces.data === undefined ? chosen : chooseNamespace(namespaces.data, chosen);
  useEffect(() => { if (namespace !== chosen) setChosen(namespace); }, [namespace, chosen]);

  const [search, setSearch] = useState("");
  const [applied, setApplied] = useState("");
  useEffect(() => {
    if (search === "") { setApplied(""); return; }
    const timer = setTimeout(() => setApplied(search), SEARCH_DELAY);
    return () => clearTimeout(timer);
  }, [search]);
  const searchNow = (text: string) => { setSearch(text); setApplied(text); };
  const searchField = useRef<HTMLInputElement>(null);

  const keys = useInfiniteQuery({
    queryKey: keysKey(state.connectedID, namespace, applied),
    queryFn: ({ pageParam }) => DatabaseCommands.kv.keys(namespace!, pageParam, applied === "" ? null : applied),
    initialPageParam: null as KvKeyPage["cursor"],
    getNextPageParam: (last) => last.cursor ?? undefined,
    enabled: connected && namespace !== null,
    staleTime: Infinity,
    gcTime: 0,
  });

  const refreshing = namespaces.isFetching || keys.isFetching;
  const refresh = async () => {
    if (refreshing) return;
    await reloadNamespaces();
    await resetKeys(namespace, applied);
  };
  const refreshRef = useRef(refresh);
  refreshRef.current = refresh;

  // The sidebar's combinations: taken wherever they are typed.
  const view = useRef<HTMLDivElement>(null);
  useViewKeys(view, {
    "Ctrl+Shift+F": () => searchField.current?.focus(),
    "Ctrl+Shift+R": () => void refreshRef.current(),
  }, { anywhere: true });

  const current = namespaces.data?.find((n) => n.id === namespace) ?? null;
  let body: ReactNode = null;
  if (namespaces.isPending && namespaces.isFetching) body = <div className="ws-list-note"><span className="spinner" role="status" aria-label={t("loading")} /></div>;
  else if (namespaces.isError && !namespaces.isFetching) body = <Retry error={namespaces.error} onRetry={() => void reloadNamespaces()} />;
  else if (connected && namespaces.data) {
    body = (
      <>
        <NamespaceSection list={namespaces.data} current={current} onSelect={setChosen} fetching={refreshing} onRefresh={() => void refresh()} />
        {current ? <Keys namespace={current} query={keys} search={applied} onSearch={searchNow} /> : null}
      </>
    );
  }

  return (
    <div className="ws-schema-tree kv-key-list" ref={view}>
      <div className="ws-search">
        <input ref={searchField} value={search} placeholder={t("search")} spellCheck={false} aria-label={t("search")}
          onChange={(e) => setSearch(e.target.value)} onKeyDown={(e) => e.key === "Escape" && setSearch("")} />
        {search ? <button className="ws-search-clear" aria-label={t("clear")} onClick={() => setSearch("")}>×</button> : null}
      </div>
      {body}
    </div>
  );
}

function Retry({ error, onRetry }: { error: unknown; onRetry: () => void }): ReactNode {
  return (
    <div className="ws-list-note">
      <div className="error-text selectable">{errorText(error)}</div>
      <button className="button" onClick={onRetry}>{t("refresh")}</button>
    </div>
  );
}

function NamespaceSection({ list, current, onSelect, fetching, onRefresh }: {
  list: KvNamespace[]; current: KvNamespace | null; onSelect: (id: string) => void; fetching: boolean; onRefresh: () => void;
}): ReactNode {
  const { t } = useTranslation();
  return (
    <div className="ws-schema-section">
      <label className="ws-schema-picker">
        <span className="ws-schema-name" data-testid="namespace-name">{current ? namespaceLabel(current) : ""}</span>
        <span className="ws-chevron" aria-hidden="true">⇕</span>
        <select aria-label={t("namespace")} value={current?.id ?? ""} onChange={(e) => onSelect(e.target.value)}>
          {list.map((n) => <option key={n.id} value={n.id}>{namespaceLabel(n)}</option>)}
        </select>
      </label>
      <Tooltip content={shortcutLabel(t("refresh"), ["Shift", "Ctrl", "R"])}>
        <button className={`icon-button ws-icon${fetching ? " spinning" : ""}`} aria-label={t("refresh")} onClick={onRefresh}>↻</button>
      </Tooltip>
      <Tooltip content={t("menu")}>
        <button className="icon-button ws-icon" aria-label={t("menu")}
          onClick={() => showContextMenu([{ label: t("console"), onClick: () => tabStore.switchTabTo({ type: TabKind.KeyConsole }) }])}>⋯</button>
      </Tooltip>
    </div>
  );
}

type KeysQuery = UseInfiniteQueryResult<InfiniteData<KvKeyPage>, Error>;

const MORE = Symbol("more");

function Keys({ namespace, query, search, onSearch }: {
  namespace: KvNamespace; query: KeysQuery; search: string; onSearch: (text: string) => void;
}): ReactNode {
  const { t } = useTranslation();
  const state = useConnectionState();
  const kind = state.connection.config.type;
  const readonly = isReadonly(state.connection);
  const active = useStore(tabStore).activeTab;
  const [menuFor, setMenuFor] = useState<KvKey | null>(null);
  const keys = useMemo(() => query.data?.pages.flatMap((p) => p.keys) ?? [], [query.data]);
  const items: (KvKey | typeof MORE)[] = query.hasNextPage ? [...keys, MORE] : keys;

  if (query.isPending && query.isFetching) return <div className="ws-list-note"><span className="spinner" role="status" aria-label={t("loading")} /></div>;
  if (query.isError && !query.isFetching) return <Retry error={query.error} onRetry={() => void resetKeys(namespace.id, search)} />;
  if (!query.data) return null;

  const open = (key: KvKey) => tabStore.switchTabTo({ type: TabKind.KeyDetail, entry: { namespace, key } });
  const remove = (key: KvKey) => {
    showMessageBox(t("delete"), tf("deleteMessage", key.value), "delete", [{
      label: t("delete"), primary: true, onClick: () => void (async () => {
        try {
          await DatabaseCommands.kv.delete(namespace.id, key);
        } catch (error) {
          showFailure("deleteFailed", error);
          return;
        }
        tabStore.closeTab({ type: TabKind.KeyDetail, entry: { namespace, key } });
        queryClient.removeQueries({ queryKey: keyDetailKey(connectionState().get().connectedID, { namespace, key }), exact: true });
        await resetKeys(namespace.id, search);
      })(),
    }]);
  };
  const openMenu = (key: KvKey) => {
    const groups = keyPrefixes(key.value, keyValueTraitsOf(kind)?.pathKeys === true);
    const searches: ContextMenuItem[] = [{ label: t("fullKeyName"), onClick: () => onSearch(menuSearchText(key.value, kind, true)) }];
    for (const group of groups) {
      group.forEach((prefix, i) => searches.push({ label: prefix, separator: i === 0, onClick: () => onSearch(menuSearchText(prefix, kind, false)) }));
    }
    setMenuFor(key);
    showContextMenu([
      { label: t("copyKey"), onClick: () => void copyText(key.value) },
      { label: t("searchKeyPrefix"), subitems: searches },
      { label: t("delete"), separator: true, disabled: readonly, onClick: () => remove(key) },
    ], () => setMenuFor(null));
  };

  return (
    <VirtualList items={items} rowHeight={28} overscan={10} paddingEnd={16} empty={t("noSearchResult")} testId="key-list"
      row={(item) => {
        if (item === MORE) {
          return (
            <button className="ws-row kv-more" data-testid="load-more" disabled={query.isFetchingNextPage} onClick={() => void query.fetchNextPage()}>
              {query.isFetchingNextPage ? <span className="spinner" role="status" /> : null}
              <span className="ws-row-name">⋯</span>
            </button>
          );
        }
        const selected = active?.type === TabKind.KeyDetail && active.entry.namespace.id === namespace.id && sameKey(active.entry.key, item);
        return (
          <button className={`ws-row${selected ? " selected" : ""}${menuFor && sameKey(menuFor, item) ? " outlined" : ""}`}
            data-key={item.value} title={item.value} onClick={() => open(item)}
            onContextMenu={(e) => { e.preventDefault(); openMenu(item); }}>
            <span className="ws-type-icon" aria-hidden="true">⚷</span>
            <span className="ws-row-name">{item.value}</span>
          </button>
        );
      }} />
  );
}
