// The function, trigger and extension managers: read-only lists of a schema's
// functions and triggers with their definitions, and the server's extensions
// with install and disable. Each list has a search box and a refresh button.
import { useCallback, useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { t } from "../../shared/i18n/translation";
import { errorText } from "../../shared/ipc";
import { showFailure } from "../../shared/ui/failure";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { useViewKeys } from "../../shared/ui/view-keys";
import type { DatabaseClient } from "../dialect/client";
import type { ExtensionRecord, FunctionRecord, TriggerRecord } from "../catalog/routines";
import { useFuzzyFilter } from "../fuzzy-filter";
import { pickSchema } from "../table-structure/edit-plan";
import { HoverCard } from "../schema-manager/hover-card";
import { SqlHighlightSlot } from "../sql-editor/code-editor-slot";
import "./managers.css";

type Load<T> = { state: "loading" } | { state: "failed"; error: string } | { state: "ready"; items: T[] };

/**
 * The lists already loaded, by connection generation, kind and schema: a
 * manager opened again shows them at once; its refresh button loads anew.
 */
const cachedLists = new Map<string, unknown[]>();

/**
 * A list loaded on demand and cached under `key`; `reload` keeps the shown
 * items until the new ones arrive. A null key (the window has no open
 * connection) loads nothing and keeps what is shown.
 */
function useList<T>(key: string | null, fetch: (() => Promise<T[]>) | null): [Load<T>, () => Promise<void>, (f: (items: T[]) => T[]) => void] {
  const cached = () => (key === null ? undefined : cachedLists.get(key) as T[] | undefined);
  const [load, setLoad] = useState<Load<T>>(() => { const items = cached(); return items ? { state: "ready", items } : { state: "loading" }; });
  const reload = useCallback(async () => {
    if (key === null) return;
    if (!fetch) { setLoad({ state: "ready", items: [] }); return; }
    setLoad((l) => (l.state === "ready" ? l : { state: "loading" }));
    try {
      const items = await fetch();
      cachedLists.set(key, items);
      setLoad({ state: "ready", items });
    } catch (error) { setLoad({ state: "failed", error: errorText(error) }); }
  }, [fetch, key]);
  useEffect(() => {
    const items = cached();
    if (items && fetch) setLoad({ state: "ready", items });
    else void reload();
  }, [reload]); // eslint-disable-line react-hooks/exhaustive-deps
  const patch = (f: (items: T[]) => T[]) => setLoad((l) => {
    if (l.state !== "ready") return l;
    const items = f(l.items);
    if (key !== null) cachedLists.set(key, items);
    return { state: "ready", items };
  });
  return [load, reload, patch];
}

/** The search text applies 200 ms after the last keystroke, at once when cleared. */
function useSearch(): [string, string, (v: string) => void] {
  const [input, setInput] = useState("");
  const [query, setQuery] = useState("");
  useEffect(() => {
    if (input === "") { setQuery(""); return; }
    const timer = setTimeout(() => setQuery(input), 200);
    return () => clearTimeout(timer);
  }, [input]);
  return [input, query, setInput];
}

function Toolbar({ input, setInput, onRefresh, children }: { input: string; setInput: (v: string) => void; onRefresh: () => void; children?: ReactNode }): ReactNode {
  return (
    <div className="rm-toolbar">
      {children}
      <input placeholder={t("search")} value={input} onChange={(e) => setInput(e.target.value)} data-testid="manager-search" />
      <button type="button" className="button" title={t("refresh")} onClick={onRefresh} data-testid="manager-refresh">⟳</button>
    </div>
  );
}

function SchemaSelect({ client, schemas, schema, setSchema }: { client: DatabaseClient; schemas: readonly string[]; schema: string; setSchema: (s: string) => void }): ReactNode {
  if (!client.features.multipleSchemas) return null;
  return (
    <select value={schema} onChange={(e) => setSchema(e.target.value)} data-testid="manager-schema">
      {schemas.map((s) => <option key={s} value={s}>{s}</option>)}
    </select>
  );
}

/** Ctrl+R refreshes the shown manager (`useViewKeys` says whose key it is); answers the ref of the manager's root. */
function useRefreshKey(onRefresh: () => void): RefObject<HTMLDivElement | null> {
  const view = useRef<HTMLDivElement>(null);
  useViewKeys(view, { "Ctrl+R": onRefresh });
  return view;
}

/** The definition's hover card: the statement coloured, in the editor's font. */
function Definition({ sql, openDelay }: { sql: string; openDelay: number }): ReactNode {
  return (
    <span className="rm-code">
      <HoverCard openDelay={openDelay} closeDelay={100} testId="definition-card"
        anchor={<button type="button" className="icon-button">{"</>"}</button>}>
        <SqlHighlightSlot value={sql} className="rm-card selectable" />
      </HoverCard>
    </span>
  );
}

function Body<T>({ load, items, empty, children }: { load: Load<T>; items: readonly T[]; empty: string; children: ReactNode }): ReactNode {
  if (load.state === "loading") return <div className="status-center">{t("loading")}</div>;
  if (load.state === "failed") return <div className="status-center error-text">{load.error}</div>;
  if (items.length === 0) return <div className="status-center" data-testid="manager-empty">{empty}</div>;
  return <>{children}</>;
}

/** A list's cache key: under the connect attempt (absent: 0), or null while the window has no open connection. */
const listKey = (attempt: number | null | undefined, rest: string): string | null => (attempt === null ? null : `${attempt ?? 0}:${rest}`);

export interface ManagerProps {
  client: DatabaseClient;
  schemas: readonly string[];
  defaultSchema: string;
  /** The window's connect attempt: a reconnect loads the list again; null while there is no open connection. */
  connectAttempt?: number | null;
}

function useSchema(schemas: readonly string[], defaultSchema: string): [string, (s: string) => void] {
  const [schema, setSchema] = useState(pickSchema(schemas, defaultSchema));
  useEffect(() => setSchema((s) => pickSchema(schemas, s)), [schemas]);
  return [schema, setSchema];
}

export function FunctionManagerView({ client, schemas, defaultSchema, connectAttempt }: ManagerProps): ReactNode {
  const [schema, setSchema] = useSchema(schemas, defaultSchema);
  const fetch = useCallback(() => client.schemaFunctions(schema), [client, schema]);
  const [load, reload] = useList<FunctionRecord>(listKey(connectAttempt, `functions:${schema}`), schema === "" && schemas.length === 0 ? null : fetch);
  const [input, query, setInput] = useSearch();
  const items = useFuzzyFilter(load.state === "ready" ? load.items : [], query, (f) => [f.name, f.args, f.returnType, f.sql].join("\t"));
  const view = useRefreshKey(() => void reload());
  return (
    <div className="rm-view" data-testid="function-manager" ref={view}>
      <Toolbar input={input} setInput={setInput} onRefresh={() => void reload()}>
        <SchemaSelect client={client} schemas={schemas} schema={schema} setSchema={setSchema} />
      </Toolbar>
      <Body load={load} items={items} empty={t("noFunction")}>
        <div className="rm-table rm-functions">
          <div className="rm-head"><span>{t("name")}</span><span>{t("args")}</span><span>{t("returnType")}</span><span /></div>
          {items.map((f, i) => (
            <div className="rm-row" key={`${f.name}-${i}`} data-testid="function-row">
              <input readOnly value={f.name} /><input readOnly value={f.args} /><span className="rm-badge">{f.returnType}</span>
              <Definition sql={f.sql} openDelay={100} />
            </div>
          ))}
        </div>
      </Body>
    </div>
  );
}

export function TriggerManagerView({ client, schemas, defaultSchema, connectAttempt }: ManagerProps): ReactNode {
  const [schema, setSchema] = useSchema(schemas, defaultSchema);
  const fetch = useCallback(() => client.schemaTriggers(schema), [client, schema]);
  const [load, reload] = useList<TriggerRecord>(listKey(connectAttempt, `triggers:${schema}`), schema === "" && schemas.length === 0 && client.features.multipleSchemas ? null : fetch);
  const [input, query, setInput] = useSearch();
  const all = load.state === "ready" ? load.items : [];
  const items = useFuzzyFilter(all, query, (x) => [x.name, x.tableName, x.functionName ?? "", x.sql].join("\t"));
  // The first record decides which optional columns the list has.
  const first = all[0];
  const view = useRefreshKey(() => void reload());
  const shows = { functionName: first?.functionName !== undefined, timing: first?.timing !== undefined, action: first?.action !== undefined, enabledMode: first?.enabledMode !== undefined };
  return (
    <div className="rm-view" data-testid="trigger-manager" ref={view}>
      <Toolbar input={input} setInput={setInput} onRefresh={() => void reload()}>
        <SchemaSelect client={client} schemas={schemas} schema={schema} setSchema={setSchema} />
      </Toolbar>
      <Body load={load} items={items} empty={t("noTrigger")}>
        <div className="rm-table rm-triggers">
          <div className="rm-head" data-testid="trigger-head">
            <span>{t("name")}</span><span>{t("tableName")}</span>
            {shows.functionName && <span>{t("triggerFunction")}</span>}
            {shows.timing && <span />}{shows.action && <span />}{shows.enabledMode && <span />}<span />
          </div>
          {items.map((x, i) => (
            <div className="rm-row" key={`${x.tableName}-${x.name}-${i}`} data-testid="trigger-row">
              <input readOnly value={x.name} /><input readOnly value={x.tableName} />
              {shows.functionName && <input readOnly value={x.functionName ?? ""} />}
              {shows.timing && <span className="rm-badge">{x.timing}</span>}
              {shows.action && <span className="rm-badge">{x.action?.trim()}</span>}
              {shows.enabledMode && <span className="rm-badge">{x.enabledMode}</span>}
              <Definition sql={x.sql} openDelay={200} />
            </div>
          ))}
        </div>
      </Body>
    </div>
  );
}

/** An extension card's "⋯" menu; one is open at a time, so the view holds which. */
function ExtensionMenu({ open, onOpen, children }: { open: boolean; onOpen(open: boolean): void; children: ReactNode }): ReactNode {
  const holder = useRef<HTMLSpanElement>(null);
  const close = useRef(onOpen);
  close.current = onOpen;
  useDismiss(holder, open, useCallback(() => close.current(false), []));
  return (
    <span className="rm-menu-anchor" ref={holder}>
      <button type="button" className="icon-button" data-testid="extension-menu" aria-expanded={open} onClick={() => onOpen(!open)}>⋯</button>
      {open && <div className="rm-menu" role="menu" data-popover>{children}</div>}
    </span>
  );
}

export function ExtensionManagerView({ client, schemas, readonly, connectAttempt }: {
  client: DatabaseClient; schemas: readonly string[]; readonly: boolean; connectAttempt?: number | null;
}): ReactNode {
  const fetch = useCallback(() => client.extensions(), [client]);
  const [load, reload, patch] = useList<ExtensionRecord>(listKey(connectAttempt, "extensions"), fetch);
  const [input, query, setInput] = useSearch();
  const items = useFuzzyFilter(load.state === "ready" ? load.items : [], query, (e) => [e.name, e.comment ?? ""].join("\t"));
  const [menu, setMenu] = useState<string | null>(null);
  const view = useRefreshKey(() => void reload());

  async function setup(ext: ExtensionRecord, schema: string | null | undefined): Promise<void> {
    setMenu(null);
    try {
      await client.setupExtension(schema === undefined ? { name: ext.name } : { name: ext.name, schema });
      patch((list) => list.map((e) => (e.name !== ext.name ? e
        : schema === undefined ? { ...e, installedVersion: null, schema: null } : { ...e, installedVersion: e.defaultVersion, schema })));
      await reload();
    } catch (error) {
      await reload();
      showFailure("error", error);
    }
  }

  return (
    <div className="rm-view" data-testid="extension-manager" ref={view}>
      <Toolbar input={input} setInput={setInput} onRefresh={() => void reload()} />
      <Body load={load} items={items} empty={t("noExtension")}>
        <div className="rm-cards">
          {items.map((e) => {
            const installed = e.installedVersion !== null;
            const version = installed ? e.installedVersion : e.defaultVersion;
            return (
              <div className="rm-ext" key={e.name} data-testid={`extension-${e.name}`}>
                <div className="rm-ext-head" title={`${e.name} ${version ?? ""}`}>
                  <span className="rm-ext-name"><span className="rm-ext-icon">⬢</span> {e.name}</span>
                  <span className={installed ? "rm-version installed" : "rm-version"}>v{version}</span>
                  <span className="ts-spacer" />
                  {e.schema !== null && <span className="rm-badge" data-testid="extension-schema">{e.schema}</span>}
                  {!readonly && (
                    <ExtensionMenu open={menu === e.name} onOpen={(open) => setMenu(open ? e.name : null)}>
                      {installed
                        ? <button type="button" role="menuitem" onClick={() => void setup(e, undefined)}>{t("disable")}</button>
                        : <>
                            <div className="rm-menu-label">{t("installExtAt")}</div>
                            <button type="button" role="menuitem" onClick={() => void setup(e, null)}>{t("defaultSchema")}</button>
                            {schemas.map((s) => <button type="button" role="menuitem" key={s} onClick={() => void setup(e, s)}>{s}</button>)}
                          </>}
                    </ExtensionMenu>
                  )}
                </div>
                <div className="rm-ext-body">{e.comment ?? t("noComment")}</div>
              </div>
            );
          })}
        </div>
      </Body>
    </div>
  );
}
