// One widget on the canvas: its header (the drag handle) with the name, a
// refresh button and the "Option" menu, and a body that runs the widget's
// query while the dashboard is shown, again every period, and draws the result.
import { createContext, useContext, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { NodeResizeControl, type Node, type NodeProps } from "@xyflow/react";
import { useTranslation } from "../../shared/i18n/translation";
import { errorText } from "../../shared/ipc";
import type { DatabaseClient } from "../dialect";
import { WidgetContent } from "./widget-content";
import type { Widget } from "./widget-config";
import { refreshPeriodMs, runWidgetQuery, type WidgetQueryDeps } from "./widget-query";

export const WIDGET_MIN_SIZE = 192;
const HEADER_HEIGHT = 38;

export interface WidgetActions {
  rename(widget: Widget): void;
  edit(widget: Widget): void;
  duplicate(widget: Widget): void;
  remove(widget: Widget): void;
  resized(wid: string, width: number, height: number): void;
}

export interface DashboardEnv {
  client: DatabaseClient;
  deps: WidgetQueryDeps;
  /** Part of every query key: a reconnect runs every widget again. */
  connectAttempt: number;
  /** The dashboard tab is shown: queries and timers run only then. */
  visible: boolean;
  actions: WidgetActions;
  showMenu(items: { label: string; onClick: () => void; separator?: boolean }[]): void;
}

export const DashboardContext = createContext<DashboardEnv | null>(null);

export type WidgetNodeData = { widget: Widget };
export type WidgetFlowNode = Node<WidgetNodeData, "widget">;

const ICONS = { table: "▦", composed: "▥", pie: "◔" } as const;

export function WidgetNode({ data, height }: NodeProps<WidgetFlowNode>): ReactNode {
  const env = useContext(DashboardContext)!;
  const { t } = useTranslation();
  const { widget } = data;
  const { config } = widget;
  const period = refreshPeriodMs(config.interval);
  const query = useQuery({
    queryKey: ["widget", env.connectAttempt, widget.wid, config.source],
    queryFn: () => runWidgetQuery(env.deps, config.source),
    enabled: env.visible,
    staleTime: 0,
    // A widget that shows an error waits for a refresh by hand; react-query pauses while the window is hidden.
    refetchInterval: (q) => (period === null || q.state.status === "error" ? false : period),
    refetchIntervalInBackground: false,
  });
  const loading = query.isFetching;
  const menu = () => env.showMenu([
    { label: t("rename"), onClick: () => env.actions.rename(widget) },
    { label: t("edit"), onClick: () => env.actions.edit(widget) },
    { label: t("duplicate"), onClick: () => env.actions.duplicate(widget) },
    { label: t("delete"), separator: true, onClick: () => env.actions.remove(widget) },
  ]);
  const bodyHeight = Math.max(0, (height ?? widget.height) - HEADER_HEIGHT);
  return (
    <div className="dash-widget" data-testid="widget" data-wid={widget.wid} data-name={config.name} data-state={loading ? "loading" : query.status}>
      <NodeResizeControl position="bottom-right" minWidth={WIDGET_MIN_SIZE} minHeight={WIDGET_MIN_SIZE} className="dash-resize"
        onResizeEnd={(_, p) => env.actions.resized(widget.wid, Math.round(p.width), Math.round(p.height))}>
        <span className="dash-resize-grip" data-testid="widget-resize" />
      </NodeResizeControl>
      <div className="dash-widget-head">
        <span className="dash-widget-icon">{ICONS[config.options.type]}</span>
        <span className="dash-widget-name" title={config.name}>{config.name}</span>
        <button type="button" className={`dash-icon-button dash-refresh${loading ? " busy" : ""}`} title={t("refresh")} disabled={loading}
          data-testid="widget-refresh" onClick={() => void query.refetch()}>⟳</button>
        <button type="button" className="dash-icon-button nodrag" title={t("option")} data-testid="widget-option" onClick={menu}>⋯</button>
      </div>
      {/* Keys typed in the body are its grid's: the canvas must not move or select the widget on them ("nokey"). */}
      <div className="dash-widget-body nodrag nowheel nokey" style={{ height: bodyHeight }}>
        {query.isPending && query.fetchStatus !== "idle" ? <div className="status-center"><span className="spinner" /></div>
          : query.isError ? <div className="status-center error-text" data-testid="widget-error">{errorText(query.error)}</div>
          : query.data ? <WidgetContent options={config.options} output={query.data} client={env.client} sizeID={widget.wid} />
          : null}
      </div>
    </div>
  );
}
