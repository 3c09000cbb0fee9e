// The schema manager: the tables and views of one schema as boxes of their
// columns on the node canvas, the foreign keys between columns as edges, laid
// out by the layered layout in a worker. Search (Ctrl+F) flies to a table;
// the zoom slider keeps the canvas centre fixed; Ctrl+R lays the schema out
// again; the image button exports the diagram as PNG; "Copy Table Schema"
// copies the CREATE statements of the schema's tables.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import {
  Background, BackgroundVariant, Handle, MiniMap, Position, ReactFlow, ReactFlowProvider, useNodesInitialized, useNodesState, useReactFlow,
  useViewportStore, type Node, type NodeProps, type Viewport,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { t } from "../../shared/i18n/translation";
import { errorText } from "../../shared/ipc";
import { showContextMenu } from "../../shared/ui/context-menu";
import { showMessageBox } from "../../shared/ui/message-box-state";
import { useDismissedUntilChanged } from "../../shared/ui/use-dismiss";
import { CANVAS_KEYS_OFF, useViewKeys } from "../../shared/ui/view-keys";
import type { DatabaseClient } from "../dialect/client";
import { pickSchema } from "../table-structure/edit-plan";
import { buildEdges, buildNodes, copyTableSchemaText, NODE_WIDTH, type DiagramEdge, type DiagramNode, type TableNodeData } from "./diagram";
import { HoverCard } from "./hover-card";
import { ImageExport } from "./image-export";
import { sqlMarkers } from "./texts";
import { useLayoutEngine } from "./use-layout-engine";
import { useFuzzyFilter } from "../fuzzy-filter";
import "./schema-manager.css";

type Load = { state: "loading" } | { state: "failed"; error: string } | { state: "ready"; nodes: DiagramNode[]; edges: DiagramEdge[] };

export interface SchemaManagerProps {
  client: DatabaseClient;
  schemas: readonly string[];
  defaultSchema: string;
  onPreview?: (entry: { schema: string; table: string }, type: "table" | "view") => void;
  /** Writes the copied schema text; the shell's clipboard in the application. */
  writeClipboard?: (text: string) => Promise<unknown>;
  /** The connection's name, the start of the exported image's file name. */
  connectionName?: string;
  /** The window's connect attempt: a new one loads the schema again; null while there is no open connection (nothing loads). */
  connectAttempt?: number | null;
}

type Preview = (entry: { schema: string; table: string }, type: "table" | "view") => void;
const PreviewContext = createContext<Preview | undefined>(undefined);

function IndexCard({ column, indexs }: { column: string; indexs: TableNodeData["indexs"] }): ReactNode {
  return (
    <>
      <span className="sm-card-title">{t("index")}</span>
      {Object.entries(indexs).filter(([, i]) => i.columns.includes(column)).map(([name, i]) => (
        <span className="sm-card-index" key={name}>
          <span className="sm-card-name">{name}</span>
          {i.unique && <span className="sm-card-badge">{t("unique")}</span>}
          <span className="sm-card-columns">{i.columns.join(", ")}</span>
        </span>
      ))}
    </>
  );
}

function TableNode({ data }: NodeProps<Node<TableNodeData>>): ReactNode {
  const preview = useContext(PreviewContext);
  const indexed = new Set(Object.values(data.indexs).flatMap((i) => i.columns));
  return (
    <div className="sm-node" data-testid="schema-node" style={{ width: NODE_WIDTH }}>
      <div className="sm-node-head">
        <span className="sm-icon">{data.tableType === "view" ? "◉" : "▦"}</span>
        <span className="sm-name">{data.tableName}</span>
        {preview && (
          <button type="button" className="sm-preview nodrag" title={t("preview")} data-testid="schema-node-preview"
            onClick={() => preview({ schema: data.schema, table: data.tableName }, data.tableType === "view" ? "view" : "table")}>↗</button>
        )}
      </div>
      {data.columns.map((c) => (
        <div className="sm-node-row" key={c.name}>
          <Handle type="target" position={Position.Left} id={c.name} isConnectable={false} className="sm-handle" />
          <span className="sm-key">{c.primaryKey ? "🔑" : ""}</span>
          <span className="sm-col">{c.name}</span>
          <span className="sm-type">{c.datatype}</span>
          {c.notNull && <HoverCard anchor={<span className="sm-badge">N</span>} openDelay={300}>{sqlMarkers.notNull}</HoverCard>}
          {c.defaultValue !== null && (
            <HoverCard anchor={<span className="sm-badge">D</span>} openDelay={300}>
              <span className="sm-card-title">{t("defaultValue")}</span>
              <code className="sm-card-sql">{c.defaultValue === "" ? sqlMarkers.empty : c.defaultValue}</code>
            </HoverCard>
          )}
          {indexed.has(c.name) && (
            <HoverCard anchor={<span className="sm-badge">I</span>} openDelay={0} closeDelay={100} testId="schema-index-card">
              <IndexCard column={c.name} indexs={data.indexs} />
            </HoverCard>
          )}
          <Handle type="source" position={Position.Right} id={c.name} isConnectable={false} className="sm-handle" />
        </div>
      ))}
    </div>
  );
}

const nodeTypes = { table: TableNode };
const START: Viewport = { x: 0, y: 0, zoom: 1 };
// The fit leaves room around the diagram, and above it for the toolbar that floats over the canvas.
const FIT = { minZoom: 0.3, maxZoom: 1, padding: { top: "72px", right: "24px", bottom: "24px", left: "24px" } } as const;

// Fits each new layout into view once all its boxes are measured and the
// canvas can move. The canvas's own fit-on-mount runs on the first measure
// of the boxes and is dropped for good when the canvas's pan and zoom are not
// ready at that moment, which left a loaded machine's diagram at 100 %.
function FitEachLayout({ layout }: { layout: object }): null {
  const measured = useNodesInitialized();
  const { fitView, viewportInitialized } = useReactFlow();
  const fitted = useRef<object | null>(null);
  useEffect(() => {
    if (!measured || !viewportInitialized || fitted.current === layout) return;
    fitted.current = layout;
    void fitView(FIT);
  }, [measured, viewportInitialized, layout, fitView]);
  return null;
}

function Canvas({ client, schemas, defaultSchema, writeClipboard, connectionName, connectAttempt = 0 }: SchemaManagerProps): ReactNode {
  const [schema, setSchema] = useState(pickSchema(schemas, defaultSchema));
  const [load, setLoad] = useState<Load>({ state: "loading" });
  const [flowNodes, setNodes, onNodesChange] = useNodesState<Node<TableNodeData>>([]);
  const nodes = flowNodes as unknown as DiagramNode[];
  const [search, setSearch] = useState("");
  // The canvas's own zoom, so that the slider and its label never drift from it.
  const zoom = useViewportStore((v) => v.transform[2]);
  const [imageOpen, setImageOpen] = useState(false);
  const view = useRef<HTMLDivElement>(null);
  const searchBox = useRef<HTMLInputElement>(null);
  const flow = useReactFlow();
  const layoutNodes = useLayoutEngine();
  useEffect(() => setSchema((s) => pickSchema(schemas, s)), [schemas]);

  const reload = useCallback(async () => {
    setLoad({ state: "loading" });
    try {
      const [tables, relations, indexes] = await Promise.all([client.schemaTables(schema), client.schemaForeignKeys(schema), client.schemaIndexs(schema)]);
      const edges = buildEdges(relations);
      const laid = await layoutNodes(buildNodes(schema, tables, indexes), edges);
      if (!laid) return; // a newer load took over
      setNodes(laid as unknown as Node<TableNodeData>[]);
      setLoad({ state: "ready", nodes: laid, edges });
    } catch (error) {
      setLoad({ state: "failed", error: errorText(error) });
    }
  }, [client, schema, layoutNodes, connectAttempt]); // eslint-disable-line react-hooks/exhaustive-deps -- a new attempt loads again
  // Without an open connection nothing loads and the diagram stays as it is.
  useEffect(() => { if (connectAttempt !== null) { void reload(); void flow.setViewport(START); } }, [reload]); // eslint-disable-line react-hooks/exhaustive-deps

  useViewKeys(view, { "Ctrl+F": () => searchBox.current?.focus(), "Ctrl+R": () => void reload() });

  const ids = useMemo(() => nodes.map((n) => n.id), [nodes]);
  const matched = useFuzzyFilter(ids, search, (n) => n);
  const names = search === "" ? [] : matched;
  const searchHolder = useRef<HTMLSpanElement>(null);
  const suggesting = useDismissedUntilChanged(searchHolder, search, names.length > 0);
  const flyTo = (id: string) => {
    const node = nodes.find((n) => n.id === id);
    setSearch("");
    if (!node) return;
    void flow.setCenter(node.position.x + node.width / 2, node.position.y + node.height / 2, { zoom: flow.getZoom(), duration: 300 });
  };
  const empty = load.state === "ready" && load.nodes.length === 0;
  const busy = load.state !== "ready" || empty;

  async function copySchema(): Promise<void> {
    try {
      await (writeClipboard ?? ((text: string) => navigator.clipboard.writeText(text)))(copyTableSchemaText(client.type, (e, d) => client.createTableSql(e, d), nodes));
    } catch (error) {
      showMessageBox(t("error"), errorText(error), "error");
    }
  }

  return (
    <div className="sm-view" ref={view} data-testid="schema-manager" data-state={load.state}
      data-nodes={nodes.length} data-edges={load.state === "ready" ? load.edges.length : 0}>
      <div className="sm-toolbar">
        {client.features.multipleSchemas && (
          <select value={schema} onChange={(e) => setSchema(e.target.value)} data-testid="schema-manager-schema">
            {schemas.map((s) => <option key={s} value={s}>{s}</option>)}
          </select>
        )}
        <span className="sm-search" ref={searchHolder}>
          <input ref={searchBox} placeholder={t("search")} value={search} onChange={(e) => setSearch(e.target.value)} data-testid="schema-manager-search" />
          {suggesting && (
            <span className="sm-suggestions" data-popover>{names.slice(0, 10).map((n) => <button type="button" key={n} onClick={() => flyTo(n)}>{n}</button>)}</span>
          )}
        </span>
        <input type="range" min={30} max={100} value={Math.round(zoom * 100)} aria-label="zoom" onChange={(e) => {
          const next = Number(e.target.value) / 100;
          const v = flow.getViewport();
          const box = document.querySelector(".sm-canvas")?.getBoundingClientRect();
          const cx = (box?.width ?? 0) / 2, cy = (box?.height ?? 0) / 2;
          void flow.setViewport({ x: cx + (v.x - cx) * (next / v.zoom), y: cy + (v.y - cy) * (next / v.zoom), zoom: next });
        }} />
        <span className="sm-zoom">{Math.round(zoom * 100)}%</span>
        <button type="button" className="button" title={t("refresh")} onClick={() => void reload()}>⟳</button>
        <span className="sm-image">
          <button type="button" className="button" disabled={busy} title={t("image")} data-testid="image-button" onClick={() => setImageOpen((o) => !o)}>
            <svg width="16" height="14" viewBox="0 0 16 14" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.4">
              <path d="M1.5 4.2h3l1.2-2h4.6l1.2 2h3v8.1h-13z" strokeLinejoin="round" />
              <circle cx="8" cy="8" r="2.6" />
            </svg>
          </button>
          {imageOpen && !busy && load.state === "ready" && (
            <ImageExport nodes={nodes} edges={load.edges} fileName={`${connectionName ?? ""}-${schema}`} onClose={() => setImageOpen(false)} />
          )}
        </span>
        <button type="button" className="button" disabled={busy} title={t("option")} data-testid="schema-options"
          onClick={() => showContextMenu([{ label: t("copyTableSchema"), onClick: () => void copySchema() }])}>⋯</button>
      </div>
      <div className="sm-canvas">
        {load.state === "loading" && <div className="status-center">{t("loading")}</div>}
        {load.state === "failed" && <div className="status-center error-text">{load.error}</div>}
        {empty && <div className="status-center">{t("noTable")}</div>}
        {load.state === "ready" && !empty && (
          // Each layout is fitted into view (never above 100 %, never below 30 %).
          <ReactFlow nodes={flowNodes} edges={load.edges} nodeTypes={nodeTypes} minZoom={0.3} maxZoom={1} defaultViewport={START}
            {...CANVAS_KEYS_OFF}
            panOnScroll nodesConnectable={false} onlyRenderVisibleElements proOptions={{ hideAttribution: true }}
            onNodesChange={onNodesChange}>
            <FitEachLayout layout={load} />
            <Background variant={BackgroundVariant.Dots} />
            <MiniMap pannable zoomable style={{ width: 160, height: 110 }} nodeColor="#0384EC" nodeBorderRadius={10} />
          </ReactFlow>
        )}
      </div>
    </div>
  );
}

export function SchemaManagerView(props: SchemaManagerProps): ReactNode {
  return (
    <PreviewContext.Provider value={props.onPreview}>
      <ReactFlowProvider><Canvas {...props} /></ReactFlowProvider>
    </PreviewContext.Provider>
  );
}
