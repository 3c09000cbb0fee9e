// The figures shown under a chart and handed to the model: per series the
// minimum, maximum, average and sum, "N/A" once any cell is not a number.

export type Figure = number | "N/A";
export interface SeriesStats { colorIndex: number; min: Figure; max: Figure; avg: Figure; sum: Figure }

function numeric(cell: unknown): number {
  if (cell === null || cell === undefined) return 0;
  if (typeof cell === "boolean") return cell ? 1 : 0;
  if (typeof cell === "number") return cell;
  if (typeof cell === "bigint") return Number(cell);
  if (typeof cell === "string") return cell.trim() === "" ? Number.NaN : Number(cell);
  return Number.NaN;
}

const figure = (x: number): Figure => (Number.isFinite(x) ? Math.round(x * 100) / 100 : "N/A");

export function seriesStats(rows: readonly (readonly unknown[])[], column: number, colorIndex: number): SeriesStats {
  const values = rows.map((r) => numeric(r[column]));
  const sum = values.reduce((a, b) => a + b, 0);
  const min = values.length ? values.reduce((a, b) => (Number.isNaN(a) || Number.isNaN(b) ? Number.NaN : Math.min(a, b))) : Number.NaN;
  const max = values.length ? values.reduce((a, b) => (Number.isNaN(a) || Number.isNaN(b) ? Number.NaN : Math.max(a, b))) : Number.NaN;
  const avg = values.length ? sum / values.length : Number.NaN;
  return { colorIndex, min: figure(min), max: figure(max), avg: figure(avg), sum: figure(values.length ? sum : Number.NaN) };
}
