// Every edit yields a new item with one value replaced, so the footer and the
// manager always see the current state and nothing is shared with the list.
import type { ConnectionItem, Path } from "../kinds/rows/connection-options";

export function withValue(item: ConnectionItem, path: Path, value: unknown): ConnectionItem {
  const next = structuredClone(item);
  let at = next.config.options as Record<string | number, unknown>;
  for (const key of path.slice(0, -1)) {
    const child = at[key];
    if (!child || typeof child !== "object") at[key] = {};
    at = at[key] as Record<string | number, unknown>;
  }
  at[path[path.length - 1] as string | number] = value;
  return next;
}

export function valueAt(item: ConnectionItem, path: Path): unknown {
  let at: unknown = item.config.options;
  for (const key of path) {
    if (!at || typeof at !== "object") return undefined;
    at = (at as Record<string | number, unknown>)[key];
  }
  return at;
}
