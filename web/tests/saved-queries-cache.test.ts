// The saved-query list's local changes against its fetch: a query created
// while the list is still being fetched, or before it was ever fetched, is not
// lost when the fetch's older answer lands.
import { QueryObserver } from "@tanstack/react-query";
import { beforeEach, describe, expect, it } from "vitest";
import { createSavedQuery, removeFromCachedQueries, SAVED_QUERIES_KEY } from "../src/features/schema-tree/saved-queries";
import type { QueryItem } from "../src/features/queries/commands";
import { startConnectionState } from "../src/features/workspace-state/page-state";
import { queryClient } from "../src/shared/startup";
import { installBridge } from "./support";

let stored: QueryItem[];
let held: (() => void)[];

beforeEach(() => {
  queryClient.clear();
  stored = [{ qid: "q1", name: "first" }];
  held = [];
  installBridge((cmd, args) => {
    if (cmd === "query_list") {
      const answer = stored.map((q) => ({ ...q })); // read now, answered when released
      return new Promise((resolve) => held.push(() => resolve(answer)));
    }
    if (cmd === "create_query") {
      const qid = `q${stored.length + 1}`;
      stored = [{ qid, name: String(args.name) }, ...stored];
      return qid;
    }
    if (cmd === "connect") return { connectedID: 1 };
    return null;
  });
  startConnectionState({ cid: "c1", name: "c", config: { type: "PostgreSQL" } } as never);
});

const cached = () => queryClient.getQueryData<QueryItem[]>(SAVED_QUERIES_KEY)?.map((q) => q.qid);
// Answers every list fetch asked so far, again until none is under way.
const releaseAll = async () => {
  for (let round = 0; round < 50 && (held.length > 0 || queryClient.isFetching() > 0); round++) {
    while (held.length) held.shift()!();
    await new Promise((r) => setTimeout(r, 0));
  }
};

function watchList(): () => void {
  const observer = new QueryObserver(queryClient, {
    queryKey: SAVED_QUERIES_KEY,
    queryFn: () => globalThis.__VELMORINE_IPC__!.invoke("query_list", { cid: "c1" }) as Promise<QueryItem[]>,
    staleTime: Infinity,
  });
  return observer.subscribe(() => undefined);
}

describe("saved queries' cached list", () => {
  it("keeps a query created while the list's fetch is under way", async () => {
    const stop = watchList();
    await createSavedQuery("second", "", false);
    await releaseAll();
    expect(cached()).toEqual(["q2", "q1"]);
    stop();
  });

  it("changes a fetched list in place, without fetching it again", async () => {
    const stop = watchList();
    await releaseAll();
    expect(cached()).toEqual(["q1"]);
    await createSavedQuery("second", "", false);
    expect(cached()).toEqual(["q2", "q1"]);
    expect(held).toHaveLength(0);
    removeFromCachedQueries("q1");
    expect(cached()).toEqual(["q2"]);
    stop();
  });

  it("does not take a created query for the whole list when the list was never fetched", async () => {
    await createSavedQuery("second", "", false);
    expect(cached()).toBeUndefined();
  });
});
