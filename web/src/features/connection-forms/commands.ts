// The commands the forms send themselves: Test, and the per-connection
// storage row that marks an import whose references are not confirmed yet.
import { invoke } from "../../shared/ipc";
import type { ConnectionConfig } from "../kinds/rows/connection-options";

export const formCommands = {
  test: (config: ConnectionConfig) => invoke<string | null>("test", { config }),
  getStorage: (cid: string, key: string) => invoke<string | null>("get_storage", { cid, key }),
  setStorage: (cid: string, key: string, value: string) => invoke<null>("set_storage", { cid, key, value }),
  deleteStorage: (cid: string, key: string) => invoke<null>("delete_storage", { cid, key }),
};
