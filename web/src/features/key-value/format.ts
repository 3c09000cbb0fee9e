// Sizes, moments and times to come as the key-value views show them. Past
// moments and durations read as in the result grid's footer.

const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

/** 999 -> "999 B", 1500 -> "1.5 KB", 12345 -> "12 KB" (steps of 1000). */
export function sizeText(bytes: number): string {
  let n = bytes;
  let unit = 0;
  while (n >= 1000 && unit < UNITS.length - 1) {
    n /= 1000;
    unit++;
  }
  return `${n.toFixed(unit > 0 && n < 10 ? 1 : 0)} ${UNITS[unit]}`;
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** Local time: 2024-03-05 07:05:09.045. */
export function dateTimeText(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}.${pad(d.getMilliseconds(), 3)}`;
}

/** How long until a moment still to come, in whole seconds, minutes, hours or days. */
export function untilText(aheadMs: number, format: Pick<Intl.RelativeTimeFormat, "format">): string {
  const s = Math.max(0, Math.floor(aheadMs / 1000));
  if (s < 60) return format.format(s, "second");
  if (s < 3600) return format.format(Math.floor(s / 60), "minute");
  if (s < 86400) return format.format(Math.floor(s / 3600), "hour");
  return format.format(Math.floor(s / 86400), "day");
}
