// Storing a saved query's text while the user types: 2 s after the last edit,
// and at once when the tab closes. A failed store keeps the text for the next
// try (the next edit's timer, or closing) and reports it, so typed SQL is
// never lost silently. A held-back text is among the page's pending stores, so
// a window that closes stores it first.
import { joinPendingStores, trackStore } from "../../shared/pending-stores";

export const SAVE_DELAY_MS = 2000;

export interface ContentSaver {
  edit(text: string): void;
  /** Stores a pending text now (the tab closes or shows another query). */
  flush(): void;
}

export function createContentSaver(o: {
  store(text: string): Promise<unknown>;
  /** The store failed (`unsaved` true) or a later one succeeded with nothing pending (false). */
  onUnsaved(unsaved: boolean, error?: unknown): void;
  delay?: number;
}): ContentSaver {
  let pending: { text: string; timer: ReturnType<typeof setTimeout> | null } | null = null;
  let leave: (() => void) | null = null;
  const hold = (held: NonNullable<typeof pending>) => {
    pending = held;
    leave ??= joinPendingStores(flush);
  };
  const store = (text: string) => {
    trackStore(o.store(text)).then(
      () => { if (pending === null) o.onUnsaved(false); },
      (e) => {
        if (pending === null) hold({ text, timer: null });
        o.onUnsaved(true, e);
      },
    );
  };
  function flush() {
    const p = pending;
    if (!p) return;
    if (p.timer !== null) clearTimeout(p.timer);
    pending = null;
    leave?.();
    leave = null;
    store(p.text);
  }
  return {
    edit(text) {
      if (pending?.timer) clearTimeout(pending.timer);
      hold({ text, timer: setTimeout(flush, o.delay ?? SAVE_DELAY_MS) });
    },
    flush,
  };
}
