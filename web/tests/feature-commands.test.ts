// Every feature's command wrapper sends its back-end command with exactly the
// argument object the back end reads (names and key order), wherever it lives.
import { describe, expect, it } from "vitest";
import { AgentCommands } from "../src/features/ai-agents/commands";
import { ChatCommands } from "../src/features/ai-chat/commands";
import { ProviderCommands } from "../src/features/ai-providers/commands";
import { BackupCommands } from "../src/features/backup/commands";
import { urlCommands } from "../src/features/connection-urls/commands";
import { connectionCommands } from "../src/features/connections/commands";
import { WidgetCommands } from "../src/features/dashboard/commands";
import { DatabaseCommands } from "../src/features/database-session/commands";
import { SystemCommands } from "../src/features/editor-settings/commands";
import { getTheme, setTheme } from "../src/features/general-settings/commands";
import { QueryCommands } from "../src/features/queries/commands";
import { QueryHistoryCommands } from "../src/features/query-history/commands";
import { SqlTextCommands } from "../src/features/sql-text/commands";
import { deleteStorage } from "../src/shared/storage";
import { installBridge } from "./support";

const config = { type: "SQLite", options: { path: "/tmp/a.db" } };
const cases: Array<[() => Promise<unknown>, string, object]> = [
  [() => connectionCommands.create("a", config), "create_connection", { name: "a", config }],
  [() => connectionCommands.update("c1", "a", config), "update_connection", { cid: "c1", name: "a", config }],
  [() => connectionCommands.sort(["c2", "c1"]), "connection_sort", { cids: ["c2", "c1"] }],
  [() => connectionCommands.setSearch("pg"), "set_connections_search", { value: "pg" }],
  [() => connectionCommands.getSearch(), "get_connections_search", {}],
  [() => urlCommands.decode("postgres://h"), "decode_url", { url: "postgres://h" }],
  [() => DatabaseCommands.test(config), "test", { config }],
  [() => DatabaseCommands.sql.transaction(["a", "b"]), "sql_transaction", { sqls: ["a", "b"] }],
  [() => DatabaseCommands.kv.runCommand("0", "get k", true), "kv_run_command", { namespace: "0", command: "get k", readonly: true }],
  [() => QueryCommands.createQuery("c1", "q"), "create_query", { cid: "c1", name: "q", content: "" }],
  [() => QueryHistoryCommands.createQueryHistory("c1", "q1", "select 1", null), "create_query_history", { cid: "c1", qid: "q1", content: "select 1", errorContent: null }],
  [() => QueryHistoryCommands.queryHistoryList("q1", 2, 50), "query_history_list", { qid: "q1", page: 2, limit: 50 }],
  [() => WidgetCommands.updateWidgetPosition("w1", 10.4, 20.6), "update_widget_position", { wid: "w1", x: 10, y: 21 }],
  [() => ProviderCommands.updateProvider({ id: 3, name: "p", config: {}, models: [] }), "update_provider", { id: 3, name: "p", config: {}, models: [] }],
  [() => ProviderCommands.providerResolveSecret(3), "provider_resolve_secret", { id: 3 }],
  [() => AgentCommands.createAgent("a", "be brief"), "create_agent", { name: "a", instructions: "be brief" }],
  [() => ChatCommands.updateChatMessages(4, []), "update_chat_messages", { id: 4, messages: [] }],
  [() => SqlTextCommands.ddlType("PostgreSQL", ["create table t()"]), "ddl_type", { db: "PostgreSQL", sqls: ["create table t()"] }],
  [() => SystemCommands.fontFamilies(), "font_families", {}],
  [() => BackupCommands.cancelBackup(3), "cancel_backup", { id: 3 }],
  [() => setTheme("dark"), "set_theme", { theme: "dark" }],
  [() => getTheme(), "get_theme", {}],
  [() => deleteStorage("c1", "k"), "delete_storage", { cid: "c1", key: "k" }],
];

describe("feature command wrappers", () => {
  it.each(cases.map(([call, cmd, args]) => [cmd, call, args] as const))("%s", async (cmd, call, args) => {
    const { calls } = installBridge(() => null);
    await call();
    expect(calls).toHaveLength(1);
    expect(calls[0]!.cmd).toBe(cmd);
    expect(JSON.stringify(calls[0]!.args)).toBe(JSON.stringify(args)); // key order too
  });
});
