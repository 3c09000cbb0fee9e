// How the message list shows a long chat and follows a growing answer, and
// when typed keys count after an input-method composition.

/** Messages shown at once when a chat opens, and added per display frame after that. */
export const FIRST_BATCH = 10;

/** How many of the chat's first messages stay hidden at the next frame. */
export function nextHiddenCount(hidden: number): number {
  return Math.max(0, hidden - FIRST_BATCH);
}

/** Messages hidden when a chat of `count` messages opens: all but the last ten. */
export function initialHiddenCount(count: number): number {
  return Math.max(0, count - FIRST_BATCH);
}

/** The list follows the bottom while the reader is within this many pixels of it. */
export const FOLLOW_DISTANCE = 100;

export function nearBottom(box: { scrollTop: number; scrollHeight: number; clientHeight: number }): boolean {
  return box.scrollHeight - box.scrollTop - box.clientHeight <= FOLLOW_DISTANCE;
}

/** Keys that end a composition (its Enter above all) are no input of their own. */
export const COMPOSITION_PAUSE_MS = 100;

export function keysBlocked(composing: boolean, compositionEndedAt: number | null, now: number): boolean {
  if (composing) return true;
  return compositionEndedAt !== null && now - compositionEndedAt < COMPOSITION_PAUSE_MS;
}
