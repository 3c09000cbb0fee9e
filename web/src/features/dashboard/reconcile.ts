// The widget editor keeps its chart settings within the result's columns: a
// setting that names a column the query no longer has is corrected, one
// correction per pass, until a pass changes nothing.
import type { PackedValue } from "../../shared/decoder/reader";
import type { WidgetOptions } from "./widget-config";

export interface ResultShape { columns: readonly { name: string }[]; rows: readonly (readonly PackedValue[])[] }

function firstColumnWhere(result: ResultShape, fits: (v: PackedValue) => boolean): string {
  const index = result.columns.findIndex((_, i) => {
    const values = result.rows.map((r) => r[i] ?? null).filter((v) => v !== null);
    return values.length > 0 && values.every(fits);
  });
  return result.columns[index]?.name ?? result.columns[0]?.name ?? "";
}

const isText = (v: PackedValue) => typeof v === "string";
const isNumber = (v: PackedValue) => typeof v === "number" || typeof v === "bigint";

/** One correction, or null when the options already fit the result. */
function correctOnce(options: WidgetOptions, result: ResultShape): WidgetOptions | null {
  const names = new Set(result.columns.map((c) => c.name));
  if (options.type === "composed") {
    const c = options.config;
    if (c.categoryDataKey !== "" && !names.has(c.categoryDataKey)) return { ...options, config: { ...c, categoryDataKey: "" } };
    for (const list of ["bars", "lines", "areas"] as const) {
      const kept = (c[list] as { dataKey: string }[]).filter((item) => names.has(item.dataKey));
      if (kept.length !== c[list].length) return { ...options, config: { ...c, [list]: kept } };
    }
    return null;
  }
  if (options.type === "pie") {
    const c = options.config;
    const nameKey = names.has(c.nameKey) ? c.nameKey : firstColumnWhere(result, isText);
    if (nameKey !== c.nameKey) return { ...options, config: { ...c, nameKey } };
    const dataKey = names.has(c.dataKey) ? c.dataKey : firstColumnWhere(result, isNumber);
    if (dataKey !== c.dataKey) return { ...options, config: { ...c, dataKey } };
  }
  return null;
}

export function reconcileOptions(options: WidgetOptions, result: ResultShape): WidgetOptions {
  let current = options;
  for (let next = correctOnce(current, result); next !== null; next = correctOnce(current, result)) current = next;
  return current;
}
