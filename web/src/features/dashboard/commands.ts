// A connection's dashboard widgets: their place, size and chart configuration.
import { invoke } from "../../shared/ipc";

export interface WidgetItem { wid: string; width: number; height: number; x: number; y: number; config: unknown }

export const WidgetCommands = {
  createWidget: (cid: string, x: number, y: number, width: number, height: number, config: unknown) =>
    invoke<string>("create_widget", { cid, x, y, width, height, config }),
  deleteWidget: (wid: string) => invoke<null>("delete_widget", { wid }),
  widgetList: (cid: string) => invoke<WidgetItem[]>("widget_list", { cid }),
  updateWidgetPosition: (wid: string, x: number, y: number) =>
    invoke<null>("update_widget_position", { wid, x: Math.round(x), y: Math.round(y) }),
  updateWidgetSize: (wid: string, width: number, height: number) => invoke<null>("update_widget_size", { wid, width, height }),
  updateWidgetConfig: (wid: string, config: unknown) => invoke<null>("update_widget_config", { wid, config }),
};
