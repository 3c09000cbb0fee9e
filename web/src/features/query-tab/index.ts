// The query tab, for the workspace to host:
//   QueryTab, QueryTabProps            the tab (cid, kind, read-only flag, qid, connect attempt, editor slot, reload callbacks)
//   RunSqlType, QueryEditorProps, ...  what the editor slot gets and hands back
export { QueryTab, type QueryTabProps } from "./query-tab";
export { PlainSqlEditor, RunSqlType, type QueryEditorHandle, type QueryEditorProps } from "./editor-slot";
export { TaskStatus, type QueryTask } from "./run-state";
