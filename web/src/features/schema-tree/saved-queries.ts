// The connection's saved queries, fetched once for the page; local edits
// (a new query on top, a deleted row gone) change the cached list in place
// once it is there.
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

// A local change to the cached list. A fetch of the list still under way was
// read before the change and would put back the list without it: it is
// dropped for a new one. A list not fetched yet is left to its first fetch
// (the change alone is not the list).
function changeCachedQueries(change: (list: QueryItem[]) => QueryItem[]): void {
  const filter = { queryKey: SAVED_QUERIES_KEY, exact: true };
  if (queryClient.isFetching(filter) > 0) {
    void queryClient.cancelQueries(filter).then(() => queryClient.refetchQueries(filter));
    return;
  }
  const list = queryClient.getQueryData<QueryItem[]>(SAVED_QUERIES_KEY);
  if (list !== undefined) queryClient.setQueryData<QueryItem[]>(SAVED_QUERIES_KEY, change(list));
}

export function openSavedQuery(query: QueryItem): void {
  tabStore.switchTabTo({ type: TabKind.Query, query: { qid: query.qid, name: query.name } });
}

/** Creates a saved query of the window's connection; opens its tab unless told not to. */
export async function createSavedQuery(name: string, content: string, open = true): Promise<QueryItem> {
  const qid = await QueryCommands.createQuery(connectionState().get().connection.cid, name, content);
  const item = { qid, name };
  changeCachedQueries((list) => [item, ...list]);
  if (open) openSavedQuery(item);
  return item;
}

export function removeFromCachedQueries(qid: string): void {
  changeCachedQueries((list) => list.filter((q) => q.qid !== qid));
}
