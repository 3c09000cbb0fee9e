// Rows per page, remembered per table in the connection's storage; 100 is
// never stored (choosing it deletes the key).
import { getStorage, setStorage } from "../../shared/storage";
import type { Schema } from "../../shared/schema";

export const DEFAULT_PAGE_SIZE = 100;
const key = (schema: string, table: string) => `limit:${schema}.${table}`;

/** A positive number; anything else reads as absent. */
const positive: Schema<number> = (v): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;

export async function readPageSize(cid: string, schema: string, table: string): Promise<number> {
  return (await getStorage(cid, key(schema, table), positive)) ?? DEFAULT_PAGE_SIZE;
}

export const writePageSize = (cid: string, schema: string, table: string, size: number): Promise<void> =>
  setStorage(cid, key(schema, table), size, DEFAULT_PAGE_SIZE);
