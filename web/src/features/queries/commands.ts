// A connection's saved queries: the editor tabs' files in the store.
import { invoke } from "../../shared/ipc";

export interface QueryItem { qid: string; name: string }

export const QueryCommands = {
  createQuery: (cid: string, name: string, content = "") => invoke<string>("create_query", { cid, name, content }),
  importQuery: (cid: string, path: string) => invoke<unknown>("import_query", { cid, path }),
  queryContent: (qid: string) => invoke<string>("query_content", { qid }),
  updateQuery: (qid: string, content: string) => invoke<null>("update_query", { qid, content }),
  duplicateQuery: (qid: string) => invoke<unknown>("duplicate_query", { qid }),
  renameQuery: (qid: string, name: string) => invoke<null>("rename_query", { qid, name }),
  exportQuery: (qid: string, path: string) => invoke<null>("export_query", { qid, path }),
  deleteQuery: (qid: string) => invoke<null>("delete_query", { qid }),
  queryList: (cid: string) => invoke<QueryItem[]>("query_list", { cid }),
};
