// The console's command history (page-wide): distinct lines, newest last,
// and where arrow-key browsing stands (null while not browsing).

export interface ConsoleHistory { lines: string[]; at: number | null }

export const emptyHistory = (): ConsoleHistory => ({ lines: [], at: null });

/** A line already present moves to the end; browsing ends. */
export function addLine(h: ConsoleHistory, line: string): ConsoleHistory {
  return { lines: [...h.lines.filter((l) => l !== line), line], at: null };
}

/** Arrow up: the newest entry first, then older ones, stopping at the oldest. */
export function older(h: ConsoleHistory): { history: ConsoleHistory; input: string } | null {
  if (h.lines.length === 0) return null;
  const at = h.at === null ? h.lines.length - 1 : Math.max(0, h.at - 1);
  return { history: { ...h, at }, input: h.lines[at]! };
}

/** Arrow down: one newer; past the newest, browsing ends with an empty input. Not browsing, nothing. */
export function newer(h: ConsoleHistory): { history: ConsoleHistory; input: string } | null {
  if (h.at === null) return null;
  const at = h.at + 1;
  if (at >= h.lines.length) return { history: { ...h, at: null }, input: "" };
  return { history: { ...h, at }, input: h.lines[at]! };
}

export const stopBrowsing = (h: ConsoleHistory): ConsoleHistory => (h.at === null ? h : { ...h, at: null });
