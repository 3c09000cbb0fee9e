// The history list's paging and time format.
export const HISTORY_PAGE_SIZE = 30;
/** Distance from the list's end (pixels) at which the next page is asked for. */
export const HISTORY_LOAD_MARGIN = 360;

/** Another page exists only while the last one was full. */
export const hasMorePages = (lastPageLength: number): boolean => lastPageLength === HISTORY_PAGE_SIZE;

const two = (n: number) => String(n).padStart(2, "0");

/** YYYY-MM-DD HH:MM:SS.mmm in local time. */
export function historyTime(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, "0")}`;
}
