// The upper half of a SQL connection's sidebar: the search field, one schema
// at a time with its menu, and that schema's tables and views.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { errorText } from "../../shared/ipc";
import { useTranslation } from "../../shared/i18n/translation";
import { useStore } from "../../shared/store";
import { copyText } from "../../shared/ui/clipboard";
import { showContextMenu, type ContextMenuItem } from "../../shared/ui/context-menu";
import { Tooltip } from "../../shared/ui/tooltip";
import { useViewKeys } from "../../shared/ui/view-keys";
import type { TableItem } from "../catalog";
import { databaseClient, defaultSchemaOf, useSchemaOptions, type TableEntry } from "../dialect";
import { useFuzzyFilter } from "../fuzzy-filter";
import { phaseOf } from "../workspace-state/connection-state";
import { reconnect, useConnectionState } from "../workspace-state/page-state";
import { ErrorText } from "../../shared/ui/status";
import { shortcutLabel } from "../keyboard-shortcuts/shortcut-label";
import { TabKind, tabStore } from "../workspace-state/tab-store";
import { VirtualList } from "../layout/virtual-list";
import { showNewObjectDialog } from "./new-object-dialog";
import { showDuplicateTableDialog } from "../table-structure/duplicate-table-dialog";
import { showRenameDialog } from "./rename-dialog";
import { createSavedQuery } from "./saved-queries";
import { confirmDeleteTable, confirmDropSchema, DELETE_TABLE_TEXTS, isReadonly, moveTable, openPreview, renameTable } from "./table-actions";
import { reloadTableMap, useTableMap } from "./table-map";
import { useDebouncedText } from "./use-debounced";
import { ErrorView } from "../../shared/ui/error-view";

const EMPTY: Record<string, TableItem[]> = {};

export function SchemaTree(): ReactNode {
  const { t } = useTranslation();
  const state = useConnectionState();
  const connected = phaseOf(state) === "connected";
  const map = useTableMap();
  const [search, setSearch] = useState("");
  const applied = useDebouncedText(search, 300);
  const searchField = useRef<HTMLInputElement>(null);
  const schemaOptions = useSchemaOptions(map.data ?? EMPTY, defaultSchemaOf(state.connection.config));
  const [schema, setSchema] = useState("");
  const schemaNames = useMemo(() => schemaOptions.map((o) => o.value), [schemaOptions]);
  useEffect(() => {
    // While a new connect attempt fetches the map again, the chosen schema stands; the answer then settles it.
    if (map.data === undefined) return;
    if (schemaNames.length === 0) setSchema("");
    else if (!schemaNames.includes(schema)) setSchema(schemaNames[0]!);
  }, [schemaNames, schema, map.data]);

  // The sidebar's combinations: taken wherever they are typed.
  const view = useRef<HTMLDivElement>(null);
  useViewKeys(view, {
    "Ctrl+Shift+F": () => searchField.current?.focus(),
    "Ctrl+Shift+R": () => { if (!map.isFetching) void reloadTableMap(); },
  }, { anywhere: true });

  const tables = map.data && Object.prototype.hasOwnProperty.call(map.data, schema) ? map.data[schema]! : [];
  const shown = useFuzzyFilter(tables, applied, (item) => item.name);

  let body: ReactNode = null;
  if (connected && map.isPending && map.isFetching) body = <div className="ws-list-note">{t("loading")}</div>;
  else if (map.isError && !map.isFetching) {
    body = (
      <div className="ws-list-note">
        <div className="error-text selectable">{errorText(map.error)}</div>
        <button className="button" onClick={() => void reloadTableMap()}>{t("refresh")}</button>
      </div>
    );
  } else if (phaseOf(state) === "failed") {
    // The header's error button holds the same; here the empty list says why it is empty.
    body = (
      <div className="ws-list-note">
        <ErrorText><ErrorView text={state.connectError ?? ""} /></ErrorText>
        <button className="button" onClick={reconnect}>{t("reconnect")}</button>
      </div>
    );
  } else if (connected) {
    body = (
      <>
        <SchemaSection schema={schema} count={tables.length} schemas={schemaNames} onSelect={setSchema} fetching={map.isFetching} />
        {map.data ? <TableList schema={schema} schemas={schemaNames} items={shown} /> : null}
      </>
    );
  }

  return (
    <div className="ws-schema-tree" ref={view}>
      <div className="ws-search">
        <input ref={searchField} value={search} placeholder={t("search")} spellCheck={false} aria-label={t("search")}
          onChange={(e) => setSearch(e.target.value)} onKeyDown={(e) => e.key === "Escape" && setSearch("")} />
        {search ? <button className="ws-search-clear" aria-label={t("clear")} onClick={() => setSearch("")}>×</button> : null}
      </div>
      {body}
    </div>
  );
}

function SchemaSection({ schema, count, schemas, onSelect, fetching }: {
  schema: string; count: number; schemas: string[]; onSelect: (s: string) => void; fetching: boolean;
}): ReactNode {
  const { t } = useTranslation();
  const state = useConnectionState();
  const readonly = isReadonly(state.connection);
  const features = databaseClient.features;
  const openMenu = () => {
    const items: ContextMenuItem[] = [
      { label: t("newTable"), onClick: () => tabStore.switchTabTo({ type: TabKind.Create, defaultSchema: schema }) },
    ];
    if (databaseClient.allowCreateSchema()) {
      items.push({
        label: t("newSchema"), disabled: readonly, onClick: () => void (async () => {
          const name = await showNewObjectDialog(t("newSchema"), (n) => databaseClient.createSchemaSql(n));
          if (name !== null) { await reloadTableMap(); onSelect(name); }
        })(),
      });
      if (databaseClient.allowRenameSchema()) {
        items.push({
          label: t("renameSchema"), separator: true, disabled: readonly,
          onClick: () => showRenameDialog(schema, (n) => databaseClient.renameSchema(schema, n), (n) => void reloadTableMap().then(() => onSelect(n))),
        });
      }
      items.push({
        label: t("dropSchema"), separator: !databaseClient.allowRenameSchema(), disabled: readonly,
        onClick: () => confirmDropSchema(schema, () => undefined),
      });
    }
    items.push({ label: t("dashboard"), separator: true, onClick: () => tabStore.switchTabTo({ type: TabKind.Dashboard }) });
    items.push({ label: t("schemaManager"), separator: true, onClick: () => tabStore.switchTabTo({ type: TabKind.SchemaManager, defaultSchema: schema }) });
    if (features.functions) items.push({ label: t("functionManager"), onClick: () => tabStore.switchTabTo({ type: TabKind.FunctionManager }) });
    if (features.triggers) items.push({ label: t("triggerManager"), onClick: () => tabStore.switchTabTo({ type: TabKind.TriggerManager }) });
    if (features.extensions) items.push({ label: t("extensionManager"), onClick: () => tabStore.switchTabTo({ type: TabKind.ExtensionManager }) });
    showContextMenu(items);
  };
  return (
    <div className="ws-schema-section">
      <label className="ws-schema-picker">
        <span className="ws-schema-name" data-testid="schema-name">{schema}</span>
        <span className="ws-badge" data-testid="schema-count">{count}</span>
        <span className="ws-chevron" aria-hidden="true">⇕</span>
        <select aria-label={t("schemaPicker")} value={schema} onChange={(e) => onSelect(e.target.value)}>
          {schemas.map((s) => <option key={s} value={s}>{s}</option>)}
        </select>
      </label>
      <Tooltip content={shortcutLabel(t("refresh"), ["Shift", "Ctrl", "R"])}>
        <button className={`icon-button ws-icon${fetching ? " spinning" : ""}`} aria-label={t("refresh")} onClick={() => !fetching && void reloadTableMap()}>↻</button>
      </Tooltip>
      <Tooltip content={t("menu")}>
        <button className="icon-button ws-icon" aria-label={t("menu")} onClick={openMenu}>⋯</button>
      </Tooltip>
    </div>
  );
}

function TableList({ schema, schemas, items }: { schema: string; schemas: string[]; items: readonly TableItem[] }): ReactNode {
  const { t } = useTranslation();
  const active = useStore(tabStore).activeTab;
  const state = useConnectionState();
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const readonly = isReadonly(state.connection);

  const openMenu = (item: TableItem) => {
    const entry: TableEntry = { schema, table: item.name };
    const isTable = item.type === "table";
    const items: ContextMenuItem[] = [
      { label: t("newQuery"), onClick: () => void createSavedQuery(item.name, databaseClient.defaultQuerySql(entry)).catch(() => undefined) },
      { label: t("copyTableName"), separator: true, onClick: () => void copyText(item.name) },
      { label: t("rename"), separator: true, hidden: !isTable, disabled: readonly, onClick: () => renameTable(entry) },
      { label: t("editTable"), hidden: !isTable, onClick: () => tabStore.switchTabTo({ type: TabKind.Edit, entry }) },
      {
        label: t("moveTo"), hidden: !isTable || !databaseClient.allowMoveTable(), disabled: readonly,
        subitems: schemas.filter((s) => s !== schema).map((to) => ({ label: to, onClick: () => void moveTable(entry, to) })),
      },
      {
        // Views are offered it too: the dialog copies what the engine can copy of them.
        label: t("duplicate"), hidden: !databaseClient.features.duplicateTable, disabled: readonly,
        onClick: () => showDuplicateTableDialog(databaseClient, entry, reloadTableMap),
      },
      {
        label: t("delete"), separator: true, hidden: !isTable, disabled: readonly,
        subitems: databaseClient.allowDeleteTableTypes().map((kind) => ({ label: t(DELETE_TABLE_TEXTS[kind].button), onClick: () => confirmDeleteTable(entry, kind) })),
      },
    ];
    setMenuFor(item.name);
    showContextMenu(items, () => setMenuFor(null));
  };

  return (
    <VirtualList items={items} rowHeight={28} overscan={10} paddingEnd={16} empty={t("noTable")} testId="table-list"
      row={(item) => {
        const selected = active?.type === TabKind.Preview && active.entry.schema === schema && active.entry.table === item.name && active.tableType === item.type;
        return (
          <button className={`ws-row${selected ? " selected" : ""}${menuFor === item.name ? " outlined" : ""}`} data-table={item.name} data-type={item.type}
            onClick={() => openPreview({ schema, table: item.name }, item.type)}
            onContextMenu={(e) => { e.preventDefault(); openMenu(item); }}>
            <span className={`ws-type-icon ${item.type}`} aria-hidden="true">{item.type === "view" ? "◇" : "▦"}</span>
            <span className="ws-row-name">{item.name}</span>
          </button>
        );
      }} />
  );
}
