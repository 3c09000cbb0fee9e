// Edits of stored records (providers, agents) are written 600 ms after the
// last change of that record, and announced to the other windows 600 ms after
// the last change of any. An edit of another record first writes the one still
// waiting, so no edit is lost to the switch.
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

  const run = async () => {
    if (writeTimer) clearTimeout(writeTimer);
    writeTimer = null;
    const record = pending;
    pending = null;
    if (!record) return;
    try {
      await write(record);
    } catch (e) {
      onFailure(e);
    }
  };
  const announceSoon = () => {
    if (announceTimer) clearTimeout(announceTimer);
    announceTimer = setTimeout(announce, WRITE_DELAY_MS);
  };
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
    },
    flush: run,
    announceSoon,
  };
}
