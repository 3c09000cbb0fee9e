// The run log's lines and the progress text.
export type LogKind = "info" | "error" | "success";
export interface LogLine { kind: LogKind; text: string }

const two = (n: number) => String(n).padStart(2, "0");

/** "HH:MM:SS.mmm - " in local time, 24-hour clock. */
export function timePrefix(now: Date): string {
  return `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}.${String(now.getMilliseconds()).padStart(3, "0")} - `;
}

export const logLine = (kind: LogKind, text: string, now: Date = new Date()): LogLine => ({ kind, text: timePrefix(now) + text });

/** Before any run: the ready line (its text in the window's language) and two empty lines. */
export function readyLog(ready: string, now: Date = new Date()): LogLine[] {
  return [logLine("info", ready, now), { kind: "info", text: "" }, { kind: "info", text: "" }];
}

const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

/** Bytes in decimal units: one decimal below 10 of a unit above B ("1.5 KB"), none otherwise ("15 KB"); never rounded up. */
export function formatBytes(bytes: number): string {
  let unit = 0;
  while (unit < UNITS.length - 1 && bytes >= 1000 ** (unit + 1)) unit++;
  if (unit === 0) return `${bytes} B`;
  // Whole tenths, counted in integers so that no float error drops one.
  const tenths = Math.floor((bytes * 10) / 1000 ** unit);
  return tenths < 100 ? `${Math.floor(tenths / 10)}.${tenths % 10} ${UNITS[unit]}` : `${Math.floor(tenths / 10)} ${UNITS[unit]}`;
}
