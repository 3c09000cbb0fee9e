// A dashboard widget's configuration as the page builds and the local store
// keeps it, the new configurations of the "New Widget" menu, the two colour
// palettes, and how a query result becomes chart rows.
import type { PackedValue } from "../../shared/decoder/reader";

export type CurveType = "bump" | "linear" | "monotone" | "step" | "stepBefore" | "stepAfter";
export const CURVE_TYPES: readonly CurveType[] = ["bump", "linear", "monotone", "step", "stepBefore", "stepAfter"];

export interface BarItem { dataKey: string; barSize: number; fill: string }
export interface LineItem { dataKey: string; stroke: string; type: CurveType }
export interface AreaItem { dataKey: string; fill: string; type: CurveType }
export interface AxisOptions { hidden: boolean }

export interface ComposedChartConfig {
  layout: "horizontal" | "vertical";
  /** A column name, or "" for the rows in their order ("Auto"). */
  categoryDataKey: string;
  axis: { x: AxisOptions; y: AxisOptions };
  bars: BarItem[];
  lines: LineItem[];
  areas: AreaItem[];
}

export interface PieChartConfig { nameKey: string; dataKey: string; startColorIndex: number }

export type WidgetOptions =
  | { type: "table"; config: Record<string, never> }
  | { type: "composed"; config: ComposedChartConfig }
  | { type: "pie"; config: PieChartConfig };

export interface WidgetConfig {
  name: string;
  source: string;
  /** Seconds between automatic refreshes; 0 = off. */
  interval: number;
  options: WidgetOptions;
}

export interface Widget { wid: string; x: number; y: number; width: number; height: number; config: WidgetConfig }

export const INTERVAL_CHOICES: readonly number[] = [0, 5, 20, 60];
/** A stored period below this still waits this long between runs. */
export const MIN_INTERVAL_SECONDS = 5;

export const CHART_PALETTE: readonly string[] = [
  "#3b82f6", "#8b5cf6", "#22c55e", "#14b8a6", "#eab308", "#6366f1", "#0ea5e9", "#ef4444", "#10b981",
  "#d946ef", "#f59e0b", "#f43f5e", "#84cc16", "#a855f7", "#06b6d4", "#ec4899", "#f97316",
];
export const PICKER_PALETTE: readonly string[] = [
  "#dc2626", "#ea580c", "#d97706", "#ca8a04", "#65a30d", "#16a34a", "#059669", "#0d9488", "#0891b2",
  "#0284c7", "#2563eb", "#4f46e5", "#7c3aed", "#9333ea", "#c026d3", "#db2777", "#e11d48",
];

export type Random = () => number;
const pick = (n: number, random: Random) => Math.min(n - 1, Math.floor(random() * n));

export const randomPickerColor = (random: Random = Math.random): string => PICKER_PALETTE[pick(PICKER_PALETTE.length, random)]!;
export const randomColorIndex = (random: Random = Math.random): number => pick(CHART_PALETTE.length, random);

/** A new start index for the pie's colours: drawn again until it differs from the current one. */
export function nextColorIndex(current: number, random: Random = Math.random): number {
  for (;;) {
    const next = randomColorIndex(random);
    if (next !== current) return next;
  }
}

export type NewWidgetKind = "composed" | "pie" | "table";

export function newWidgetConfig(kind: NewWidgetKind, random: Random = Math.random): WidgetConfig {
  const base = { source: "\n\n", interval: 20 };
  switch (kind) {
    case "composed":
      return { ...base, name: "New Chart", options: { type: "composed", config: {
        layout: "horizontal", categoryDataKey: "", axis: { x: { hidden: false }, y: { hidden: true } }, bars: [], lines: [], areas: [],
      } } };
    case "pie":
      return { ...base, name: "New Pie Chart", options: { type: "pie", config: { nameKey: "", dataKey: "", startColorIndex: randomColorIndex(random) } } };
    case "table":
      return { ...base, name: "New Table", options: { type: "table", config: {} } };
  }
}

export const newBar = (dataKey: string, random: Random = Math.random): BarItem => ({ dataKey, fill: randomPickerColor(random), barSize: 20 });
export const newLine = (dataKey: string, random: Random = Math.random): LineItem => ({ dataKey, stroke: randomPickerColor(random), type: "linear" });
export const newArea = (dataKey: string, random: Random = Math.random): AreaItem => ({ dataKey, fill: randomPickerColor(random), type: "linear" });

export type ChartCell = number | string;
export type ChartRow = Record<string, ChartCell>;

const SAFE = BigInt(Number.MAX_SAFE_INTEGER);

/** A cell as a chart reads it: numbers stay numbers, big integers within the safe range too, texts stay texts, the rest is "". */
export function chartCell(value: PackedValue): ChartCell {
  if (typeof value === "number" || typeof value === "string") return value;
  if (typeof value === "bigint") return value > SAFE || value < -SAFE ? "" : Number(value);
  return "";
}

/** One object per row keyed by column name; a later column of the same name wins. */
export function chartRows(columns: readonly { name: string }[], rows: readonly (readonly PackedValue[])[]): ChartRow[] {
  return rows.map((row) => {
    const out: ChartRow = {};
    columns.forEach((c, i) => { out[c.name] = chartCell(row[i] ?? null); });
    return out;
  });
}

/** Series with identical settings are drawn once. */
export function uniqueBy<T>(items: readonly T[], keyOf: (item: T) => string): T[] {
  const seen = new Set<string>();
  return items.filter((item) => {
    const key = keyOf(item);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}
export const barKey = (b: BarItem) => `${b.dataKey}\u0000${b.barSize}\u0000${b.fill}`;
export const lineKey = (l: LineItem) => `${l.dataKey}\u0000${l.stroke}\u0000${l.type}`;
export const areaKey = (a: AreaItem) => `${a.dataKey}\u0000${a.fill}\u0000${a.type}`;
