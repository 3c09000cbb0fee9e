// The backup window's per-connection values in the local store (JSON texts; the empty text deletes the row).
import { s } from "../../shared/schema";
import { getStorage } from "../../shared/storage";

export const STORAGE_KEYS = { command: "backup:command", path: "backup-path" } as const;

/** A missing or unreadable value reads as the empty text. */
export const readBackupText = async (cid: string, key: string): Promise<string> => (await getStorage(cid, key, s.string)) ?? "";
