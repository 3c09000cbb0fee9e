// A connection's dashboard: its stored widgets on a free canvas, moved by
// their headers and resized by their corner, both stored when the gesture
// ends; a toolbar with the widget search, the zoom slider and "New Widget".
// The list loads once; every change reaches the page's list only after the
// back end took it.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import {
  Background, BackgroundVariant, MiniMap, ReactFlow, ReactFlowProvider, useReactFlow, useViewportStore,
  type NodeChangeset, type Viewport,
} from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { t, tf, useTranslation } from "../../shared/i18n/translation";
import { useAfterLoad } from "../../shared/after-load";
import { errorText } from "../../shared/ipc";
import { showContextMenu } from "../../shared/ui/context-menu";
import { showFailure } from "../../shared/ui/failure";
import { showMessageBox } from "../../shared/ui/message-box";
import { useDismissedUntilChanged } from "../../shared/ui/use-dismiss";
import { CANVAS_KEYS_OFF, useViewKeys } from "../../shared/ui/view-keys";
import type { DatabaseClient } from "../dialect";
import { useFuzzyFilter } from "../fuzzy-filter";
import { showRenameDialog } from "../schema-tree/rename-dialog";
import { WidgetCommands } from "./commands";
import { newWidgetConfig, type NewWidgetKind, type Widget, type WidgetConfig } from "./widget-config";
import { WidgetEditor } from "./widget-editor";
import { CANVAS_EXTENT, duplicatePlace, NEW_WIDGET, SNAP_GRID, storedPosition, widgetNames, widgetNode } from "./widget-layout";
import { DashboardContext, WidgetNode, type DashboardEnv, type WidgetFlowNode } from "./widget-node";
import type { WidgetQueryDeps } from "./widget-query";
import "./dashboard.css";

export interface DashboardViewProps {
  cid: string;
  client: DatabaseClient;
  deps: WidgetQueryDeps;
  connectAttempt: number;
  visible: boolean;
}

type Load = { state: "loading" } | { state: "failed"; error: string } | { state: "ready" };
type Editing = { widget: Widget | null; config: WidgetConfig } | null;

const nodeTypes = { widget: WidgetNode };
const START: Viewport = { x: 16, y: 44, zoom: 1 };

function Canvas(props: DashboardViewProps): ReactNode {
  const { cid } = props;
  const { language } = useTranslation();
  const flow = useReactFlow<WidgetFlowNode>();
  const [load, setLoad] = useState<Load>({ state: "loading" });
  const [nodes, setNodes] = useState<WidgetFlowNode[]>([]);
  const [editing, setEditing] = useState<Editing>(null);
  const [search, setSearch] = useState("");
  // The canvas's own zoom, so that the slider and its label never drift from it.
  const zoom = useViewportStore((v) => v.transform[2]);
  const searchBox = useRef<HTMLInputElement>(null);
  const canvasBox = useRef<HTMLDivElement>(null);

  const { track, afterLoad } = useAfterLoad();
  useEffect(() => {
    let live = true;
    track(WidgetCommands.widgetList(cid).then(
      (list) => { if (live) { setNodes((list as Widget[]).map(widgetNode)); setLoad({ state: "ready" }); } },
      (error) => { if (live) setLoad({ state: "failed", error: errorText(error) }); },
    ));
    return () => { live = false; };
  }, [cid, track]);

  const view = useRef<HTMLDivElement>(null);
  useViewKeys(view, { "Ctrl+F": () => searchBox.current?.focus() }, { enabled: props.visible });

  const widgets = useMemo(() => nodes.map((n) => n.data.widget), [nodes]);
  const updateWidget = (wid: string, change: (w: Widget) => Widget) =>
    setNodes((list) => list.map((n) => (n.id === wid ? { ...n, data: { widget: change(n.data.widget) } } : n)));
  const centreOn = (x: number, y: number) => void flow.setCenter(x, y, { zoom: flow.getZoom(), duration: 300 });

  async function create(config: WidgetConfig, place: { x: number; y: number; width: number; height: number }): Promise<Widget | null> {
    await afterLoad();
    try {
      const wid = await WidgetCommands.createWidget(cid, place.x, place.y, place.width, place.height, config);
      const widget: Widget = { wid, ...place, config };
      setNodes((list) => [...list, widgetNode(widget)]);
      return widget;
    } catch (error) {
      showFailure("error", error);
      return null;
    }
  }

  async function saveConfig(wid: string, config: WidgetConfig): Promise<boolean> {
    try {
      await WidgetCommands.updateWidgetConfig(wid, config);
    } catch (error) {
      showFailure("saveFailed", error);
      return false;
    }
    updateWidget(wid, (w) => ({ ...w, config }));
    return true;
  }

  const env: DashboardEnv = {
    client: props.client, deps: props.deps, connectAttempt: props.connectAttempt, visible: props.visible,
    showMenu: (items) => showContextMenu(items),
    actions: {
      rename: (widget) => showRenameDialog(widget.config.name, async (name) => { await saveConfig(widget.wid, { ...widget.config, name }); }),
      edit: (widget) => setEditing({ widget, config: structuredClone(widget.config) }),
      duplicate: (widget) => {
        const node = flow.getNode(widget.wid);
        void create(structuredClone(widget.config), duplicatePlace(node ?? widgetNode(widget), widget)).then((copy) => {
          if (copy) setNodes((list) => list.map((n) => ({ ...n, selected: n.id === copy.wid })));
        });
      },
      remove: (widget) => showMessageBox(t("deleteWidegt"), tf("deleteMessage", widget.config.name), "delete", [
        { label: t("cancel"), onClick: () => undefined },
        { label: t("delete"), primary: true, onClick: () => {
          WidgetCommands.deleteWidget(widget.wid).then(
            () => setNodes((list) => list.filter((n) => n.id !== widget.wid)),
            (error) => showFailure("deleteFailed", error),
          );
        } },
      ]),
      resized: (wid, width, height) => {
        updateWidget(wid, (w) => ({ ...w, width, height }));
        WidgetCommands.updateWidgetSize(wid, width, height).catch((error) => showFailure("saveFailed", error));
      },
    },
  };

  const onNodesChange = (changes: NodeChangeset<WidgetFlowNode>) => setNodes((list) => changes.applyTo(list));
  const onDragStop = (_: unknown, __: WidgetFlowNode, dragged: WidgetFlowNode[]) => {
    for (const node of dragged) {
      const { x, y } = storedPosition(node.position);
      updateWidget(node.id, (w) => ({ ...w, x, y }));
      WidgetCommands.updateWidgetPosition(node.id, x, y).catch((error) => showFailure("saveFailed", error));
    }
  };

  const names = useMemo(() => widgetNames(widgets, language), [widgets, language]);
  const suggestions = useFuzzyFilter(names, search, (n) => n);
  const searchHolder = useRef<HTMLSpanElement>(null);
  const suggesting = useDismissedUntilChanged(searchHolder, search, search !== "" && suggestions.length > 0);
  const flyTo = (name: string) => {
    setSearch("");
    const node = flow.getNodes().find((n) => n.data.widget.config.name === name);
    if (node) centreOn(node.position.x + (node.width ?? 0) / 2, node.position.y + (node.height ?? 0) / 2);
  };
  const newWidget = () => showContextMenu((["composed", "pie", "table"] as NewWidgetKind[]).map((kind) => ({
    label: t(kind === "composed" ? "composedChart" : kind === "pie" ? "pieChart" : "table"),
    onClick: () => setEditing({ widget: null, config: newWidgetConfig(kind) }),
  })));
  const setZoomLevel = (next: number) => {
    const v = flow.getViewport();
    const box = canvasBox.current?.getBoundingClientRect();
    const cx = (box?.width ?? 0) / 2, cy = (box?.height ?? 0) / 2;
    void flow.setViewport({ x: cx + (v.x - cx) * (next / v.zoom), y: cy + (v.y - cy) * (next / v.zoom), zoom: next });
  };

  async function saveEditor(config: WidgetConfig): Promise<void> {
    if (editing?.widget) {
      if (await saveConfig(editing.widget.wid, config)) setEditing(null);
      return;
    }
    if (await create(config, NEW_WIDGET)) {
      setEditing(null);
      centreOn(NEW_WIDGET.x + NEW_WIDGET.width / 2, NEW_WIDGET.y + NEW_WIDGET.height / 2);
    }
  }

  return (
    <DashboardContext.Provider value={env}>
      <div className="dash-view" ref={view} data-testid="dashboard" data-state={load.state} data-widgets={nodes.length}>
        <div className="dash-toolbar">
          <span className="dash-search" ref={searchHolder}>
            <input ref={searchBox} placeholder={t("search")} value={search} data-testid="dashboard-search" onChange={(e) => setSearch(e.target.value)} />
            {suggesting ? (
              <span className="dash-suggestions" data-popover>{suggestions.map((n) => <button type="button" key={n} onClick={() => flyTo(n)}>{n}</button>)}</span>
            ) : null}
          </span>
          <input type="range" min={30} max={100} value={Math.round(zoom * 100)} aria-label="zoom" onChange={(e) => setZoomLevel(Number(e.target.value) / 100)} />
          <span className="dash-zoom">{Math.round(zoom * 100)}%</span>
          <button type="button" className="button" title={t("newWidget")} data-testid="new-widget" onClick={newWidget}>+</button>
        </div>
        <div className="dash-canvas" ref={canvasBox}>
          {load.state === "loading" ? <div className="status-center"><span className="spinner" /></div> : null}
          {load.state === "failed" ? <div className="status-center error-text">{load.error}</div> : null}
          {load.state === "ready" ? (
            <ReactFlow nodes={nodes} nodeTypes={nodeTypes} onNodesChange={onNodesChange} onNodeDragStop={onDragStop}
              minZoom={0.3} maxZoom={1} defaultViewport={START} panOnScroll snapToGrid snapGrid={SNAP_GRID} nodeExtent={CANVAS_EXTENT}
              nodesConnectable={false} {...CANVAS_KEYS_OFF} onlyRenderVisibleElements={false} proOptions={{ hideAttribution: true }}>
              <Background variant={BackgroundVariant.Dots} />
              <MiniMap pannable zoomable style={{ width: 160, height: 110 }} nodeColor="#6366f1" nodeBorderRadius={10} />
            </ReactFlow>
          ) : null}
          {load.state === "ready" && nodes.length === 0 ? <div className="status-center dash-empty">{t("noWidget")}</div> : null}
        </div>
        {editing ? (
          <WidgetEditor initial={editing.config} isNew={editing.widget === null} client={props.client} deps={props.deps}
            onSave={saveEditor} onClose={() => setEditing(null)} />
        ) : null}
      </div>
    </DashboardContext.Provider>
  );
}

export function DashboardView(props: DashboardViewProps): ReactNode {
  return <ReactFlowProvider><Canvas {...props} /></ReactFlowProvider>;
}
