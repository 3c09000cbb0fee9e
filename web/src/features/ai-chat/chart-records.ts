// The rows of a chart call's result as the chart reads them: one record per
// row keyed by column name. Numbers stay numbers, big integers within the
// exactly representable range become numbers and larger ones empty text,
// texts stay texts, and anything else (nulls, bytes, lists) is empty text.
// Series colours come from the dashboards' palette.
import { CHART_PALETTE } from "../dashboard/widget-config";

export type ChartRecord = Record<string, number | string>;

/** The dashboards' palette colour at `index`, taken modulo its 17 colours. */
export const paletteColor = (index: number): string => CHART_PALETTE[((index % 17) + 17) % 17]!;

const SAFE = BigInt(Number.MAX_SAFE_INTEGER);

function chartValue(v: unknown): number | string {
  if (typeof v === "number") return v;
  if (typeof v === "bigint") return v <= SAFE && v >= -SAFE ? Number(v) : "";
  if (typeof v === "string") return v;
  return "";
}

export function chartRecords(columns: readonly { name: string }[], rows: readonly unknown[][]): ChartRecord[] {
  return rows.map((row) => {
    const out: ChartRecord = {};
    columns.forEach((c, i) => { out[c.name] = chartValue(row[i]); });
    return out;
  });
}
