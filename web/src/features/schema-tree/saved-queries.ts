// The connection's saved queries, fetched once for the page; local edits
// (a new query on top, a deleted row gone) change the cached list in place.
import { useQuery } from "@tanstack/react-query";
import { queryClient } from "../../shared/startup";
import { QueryCommands, type QueryItem } from "../queries/commands";
import { connectionState } from "../workspace-state/page-state";
import { TabKind, tabStore } from "../workspace-state/tab-store";

export const SAVED_QUERIES_KEY = ["querys"] as const;

export function useSavedQueries() {
  const cid = connectionState().get().connection.cid;
  return useQuery({ queryKey: SAVED_QUERIES_KEY, queryFn: () => QueryCommands.queryList(cid), staleTime: Infinity, gcTime: Infinity });
}

export const reloadSavedQueries = () => queryClient.refetchQueries({ queryKey: SAVED_QUERIES_KEY, exact: true });

export function openSavedQuery(query: QueryItem): void {
  tabStore.switchTabTo({ type: TabKind.Query, query: { qid: query.qid, name: query.name } });
}

/** Creates a saved query of the window's connection; opens its tab unless told not to. */
export async function createSavedQuery(name: string, content: string, open = true): Promise<QueryItem> {
  const qid = await QueryCommands.createQuery(connectionState().get().connection.cid, name, content);
  const item = { qid, name };
  queryClient.setQueryData<QueryItem[]>(SAVED_QUERIES_KEY, (list) => [item, ...(list ?? [])]);
  if (open) openSavedQuery(item);
  return item;
}

export function removeFromCachedQueries(qid: string): void {
  queryClient.setQueryData<QueryItem[]>(SAVED_QUERIES_KEY, (list) => list?.filter((q) => q.qid !== qid));
}
