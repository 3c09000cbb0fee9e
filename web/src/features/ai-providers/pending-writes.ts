// Edits of stored records (providers, agents) are written 600 ms after the
// last change of that record, and announced to the other windows 600 ms after
// the last change of any. An edit of another record first writes the one still
// waiting, so no edit is lost to the switch, and a window that closes writes
// and announces what is waiting first.
import { joinPendingStores } from "../../shared/pending-stores";

export const WRITE_DELAY_MS = 600;

export interface PendingWrites<T extends { id: number }> {
  edit(record: T): void;
  /** A deleted record's waiting write is dropped. */
  drop(id: number): void;
  /** Writes the waiting record now (before something reads the stored one). */
  flush(): Promise<void>;
  announceSoon(): void;
}

export function createPendingWrites<T extends { id: number }>(
  write: (record: T) => Promise<unknown>, announce: () => void, onFailure: (error: unknown) => void,
): PendingWrites<T> {
  let pending: T | null = null;
  let writeTimer: ReturnType<typeof setTimeout> | null = null;
  let announceTimer: ReturnType<typeof setTimeout> | null = null;
  let leave: (() => void) | null = null;
  const settled = () => {
    if (pending || announceTimer) return;
    leave?.();
    leave = null;
  };

  const run = async () => {
    if (writeTimer) clearTimeout(writeTimer);
    writeTimer = null;
    const record = pending;
    pending = null;
    settled();
    if (!record) return;
    try {
      await write(record);
    } catch (e) {
      onFailure(e);
    }
  };
  const announceNow = () => {
    if (announceTimer) clearTimeout(announceTimer);
    announceTimer = null;
    settled();
    announce();
  };
  const announceSoon = () => {
    if (announceTimer) clearTimeout(announceTimer);
    announceTimer = setTimeout(announceNow, WRITE_DELAY_MS);
    leave ??= joinPendingStores(closing);
  };
  // The window goes: the waiting record is written, then announced.
  async function closing() {
    const announcing = announceTimer !== null;
    if (announceTimer) clearTimeout(announceTimer);
    announceTimer = null;
    await run();
    if (announcing) announce();
  }
  return {
    edit(record) {
      if (pending && pending.id !== record.id) void run();
      pending = record;
      if (writeTimer) clearTimeout(writeTimer);
      writeTimer = setTimeout(() => void run(), WRITE_DELAY_MS);
      announceSoon();
    },
    drop(id) {
      if (pending?.id !== id) return;
      pending = null;
      if (writeTimer) clearTimeout(writeTimer);
      writeTimer = null;
      settled();
    },
    flush: run,
    announceSoon,
  };
}
