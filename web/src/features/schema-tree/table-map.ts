// The open connection's table map (schema -> tables and views), fetched once
// per successful connect and again only when something asks for it.
import { useQuery } from "@tanstack/react-query";
import { queryClient } from "../../shared/startup";
import type { TablesMap } from "../catalog";
import { databaseClient } from "../dialect";
import { connectionState, useConnectionState } from "../workspace-state/page-state";

export const tableMapKey = (connectedID: number | null) => ["tables", connectedID] as const;

export function useTableMap() {
  const { connectedID, isKv } = useConnectionState();
  return useQuery({
    queryKey: tableMapKey(connectedID),
    queryFn: () => databaseClient.tables(),
    // A key-value connection has no tables: asking would only fail (the command search is open on every window).
    enabled: connectedID !== null && !isKv,
    staleTime: Infinity,
    gcTime: Infinity,
  });
}

/** Fetches the map again; the list keeps showing the old one meanwhile. */
export function reloadTableMap(): Promise<void> {
  return queryClient.refetchQueries({ queryKey: tableMapKey(connectionState().get().connectedID), exact: true });
}

/** A renamed table keeps its place in the cached map until the fetch answers. */
export function renameInCachedMap(schema: string, from: string, to: string): void {
  const key = tableMapKey(connectionState().get().connectedID);
  queryClient.setQueryData<TablesMap>(key, (map) => {
    if (!map || !Object.prototype.hasOwnProperty.call(map, schema)) return map;
    const next: TablesMap = {};
    for (const name of Object.keys(map)) {
      const items = name === schema ? map[name]!.map((i) => (i.name === from ? { ...i, name: to } : i)) : map[name]!;
      Object.defineProperty(next, name, { value: items, enumerable: true, writable: true, configurable: true });
    }
    return next;
  });
}
