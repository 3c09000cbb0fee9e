// The tables the SQLite and DuckDB pickers offer: the window connects to the
// database, lists its tables and closes the connection again, whether the
// listing worked or not. The answer is kept for the window's life.
import { useQuery } from "@tanstack/react-query";
import { DatabaseCommands } from "../database-session/commands";
import { databaseClient } from "../dialect";
import type { ConnectionConfig } from "../../shared/connection-record";

/** Table names once each; DuckDB's tool dumps the schema "main" only. */
export async function listBackupTables(config: ConnectionConfig): Promise<string[]> {
  await databaseClient.connect(config);
  try {
    const map = await databaseClient.tables();
    const schemas = config.type === "DuckDB" ? [map["main"] ?? []] : Object.values(map);
    const names = schemas.flat().filter((item) => item.type === "table").map((item) => item.name);
    return [...new Set(names)];
  } finally {
    await DatabaseCommands.close().catch(() => undefined);
  }
}

export function useBackupTables(config: ConnectionConfig) {
  return useQuery({ queryKey: ["backup-tables"], queryFn: () => listBackupTables(config), staleTime: Infinity, gcTime: Infinity });
}
