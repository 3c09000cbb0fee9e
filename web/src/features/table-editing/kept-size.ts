// Text-area sizes the user dragged, kept in the window's session storage:
// "{width},{height}" for a cell editor's column, the height alone for a row
// editor's field. Unreadable or missing entries give the default size.

export type KeptSize = { width?: number; height: number };

function parse(text: string | null): KeptSize | null {
  if (text === null) return null;
  const parts = text.split(",").map((p) => Number.parseInt(p, 10));
  if (parts.length === 1 && Number.isFinite(parts[0]) && parts[0]! > 0) return { height: parts[0]! };
  if (parts.length === 2 && parts.every((n) => Number.isFinite(n) && n > 0)) return { width: parts[0]!, height: parts[1]! };
  return null;
}

export function readKeptSize(key: string): KeptSize | null {
  try {
    return parse(globalThis.sessionStorage?.getItem(key) ?? null);
  } catch {
    return null;
  }
}

export function writeKeptSize(key: string, size: KeptSize): void {
  try {
    const text = size.width === undefined ? String(Math.round(size.height)) : `${Math.round(size.width)},${Math.round(size.height)}`;
    globalThis.sessionStorage?.setItem(key, text);
  } catch {
    // storage full or refused: the next editor opens at its default size
  }
}
