// A saved query's run history, newest first, one page at a time.
import { invoke } from "../../shared/ipc";

export interface QueryHistoryItem { hid: string; content: string; error: string | null; createdAt: number }

export const QueryHistoryCommands = {
  createQueryHistory: (cid: string, qid: string, content: string, errorContent: string | null) =>
    invoke<unknown>("create_query_history", { cid, qid, content, errorContent }),
  clearQueryHistory: (qid: string) => invoke<unknown>("clear_query_history", { qid }),
  queryHistoryList: (qid: string, page: number, limit: number) => invoke<QueryHistoryItem[]>("query_history_list", { qid, page, limit }),
};
