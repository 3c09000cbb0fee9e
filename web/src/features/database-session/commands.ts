// The open connection's commands, as the database window uses them: test, connect
// and close, then the SQL session (replies decoded off the main thread) or the
// key-value session.
import { asArrayBuffer, invoke } from "../../shared/ipc";
import type { ConnectionConfig } from "../../shared/connection-record";
import { replyDecoder } from "../../shared/decoder/instance";
import type { PackedValue } from "../../shared/decoder/reader";

export interface QueryColumn { name: string; datatype: string }
export interface QueryOutput { columns: QueryColumn[]; rows: PackedValue[][]; rows_affected: bigint | null; duration: number }
export interface KvNamespace { id: string; title: string | null }
/** Keys and cursors are opaque records, passed back to the back end as they came. */
export interface KvKey { type: string; value: string }
export interface KvCursor { type: string; value: number | string }
export interface KvKeyPage { keys: KvKey[]; cursor: KvCursor | null }
export interface KvCommandReply { type: "keys" | "get" | "redisresponse" | "done"; value?: unknown }

const decodePacked = async <T>(reply: unknown): Promise<T> => replyDecoder().decode<T>(asArrayBuffer(reply));

export const DatabaseCommands = {
  test: (config: ConnectionConfig) => invoke<string | null>("test", { config }),
  connect: (config: ConnectionConfig) => invoke<null>("connect", { config }),
  close: () => invoke<null>("close", {}),
  sql: {
    // The back end's rejection never reaches the decoder; the call resolves only once it has answered.
    select: async (sql: string) => decodePacked<PackedValue[][]>(await invoke("sql_select", { sql })),
    query: async (sql: string) => decodePacked<QueryOutput>(await invoke("sql_query", { sql })),
    execute: (sql: string) => invoke<null>("sql_execute", { sql }),
    transaction: async (sqls: string[]) => { await invoke("sql_transaction", { sqls }); },
    batchInsert: async (options: unknown) => { await invoke("sql_batch_insert", { options }); },
    // `db` picks the engine's quoting and its form of a row of defaults.
    batchInsertPreview: (options: unknown, db?: string) => invoke<string>("sql_batch_insert_preview", db ? { options, db } : { options }),
    exportBatchInsert: (path: string, options: unknown, db?: string) => invoke<null>("sql_export_batch_insert", db ? { path, options, db } : { path, options }),
  },
  kv: {
    namespaces: () => invoke<KvNamespace[]>("kv_namespaces", {}),
    keys: (namespace: string, cursor: KvCursor | null, search: string | null) =>
      invoke<KvKeyPage>("kv_keys", { namespace, cursor, search: search ? search : null }),
    get: (namespace: string, key: KvKey) => invoke<unknown>("kv_get", { namespace, key }),
    getContent: (namespace: string, key: KvKey) => invoke<unknown>("kv_get_content", { namespace, key }),
    downloadContent: (namespace: string, key: KvKey, path: string) => invoke<null>("kv_download_content", { namespace, key, path }),
    set: (namespace: string, key: KvKey, value: unknown) => invoke<null>("kv_set", { namespace, key, value }),
    delete: (namespace: string, key: KvKey) => invoke<null>("kv_delete", { namespace, key }),
    runCommand: (namespace: string, command: string, readonly: boolean) =>
      invoke<KvCommandReply>("kv_run_command", { namespace, command, readonly }),
  },
};
