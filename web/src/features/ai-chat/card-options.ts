// Texts of the assistant's result cards: the export file's suggested name and
// the chart statistics in the page's number format.
import { EXTENSION, type ExportFormat } from "../result-grid/export";
import type { Figure } from "./tools/chart-stats";

const two = (n: number) => String(n).padStart(2, "0");

/** "query-result-" and the local time as YYYYMMDD_HHMMSS, with the format's extension. */
export function resultFileName(at: Date, format: ExportFormat): string {
  const date = `${at.getFullYear()}${two(at.getMonth() + 1)}${two(at.getDate())}`;
  const time = `${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`;
  return `query-result-${date}_${time}.${EXTENSION[format]}`;
}

export function figureText(figure: Figure, format: Intl.NumberFormat): string {
  return figure === "N/A" ? figure : format.format(figure);
}
