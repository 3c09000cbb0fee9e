// A long text is shown and edited one window at a time: a browser text area
// lays out and re-wraps its whole content on every key, so five megabytes in
// one froze the window for most of a minute and took seconds per key. The
// window is a slice of the value; what is typed into it is put back between
// the untouched text before and after it, so the value is never cut short.

/** Texts up to this length are shown whole, as they always were. */
export const WHOLE_TEXT_LIMIT = 20_000;
/** Characters of a longer text shown at once (a key stays at typing speed in a text area of this size). */
export const WINDOW_CHARS = 10_000;

const isLowSurrogate = (text: string, i: number) => {
  const c = text.charCodeAt(i);
  return c >= 0xdc00 && c <= 0xdfff;
};

/** Moves an offset off the middle of a surrogate pair (to the pair's start). */
function onCharBoundary(text: string, i: number): number {
  return i > 0 && i < text.length && isLowSurrogate(text, i) ? i - 1 : i;
}

export interface TextWindow {
  /** The value's text before the window, in it, and after it. */
  head: string;
  shown: string;
  tail: string;
}

/** The window of `size` characters starting at `start` (clamped, never splitting a character). */
export function windowAt(text: string, start: number, size = WINDOW_CHARS): TextWindow {
  const from = onCharBoundary(text, Math.max(0, Math.min(start, Math.max(0, text.length - size))));
  const to = onCharBoundary(text, Math.min(text.length, from + size));
  return { head: text.slice(0, from), shown: text.slice(from, to), tail: text.slice(to) };
}

/** The whole value with the window's text replaced by what it shows now. */
export const joined = (w: TextWindow, shown: string = w.shown): string => w.head + shown + w.tail;

export type WindowMove = "first" | "previous" | "next" | "last";

/** The window after a move: a window's length back or on, or to either end. */
export function moved(w: TextWindow, move: WindowMove, size = WINDOW_CHARS): TextWindow {
  const text = joined(w);
  switch (move) {
    case "first": return windowAt(text, 0, size);
    case "previous": return windowAt(text, w.head.length - size, size);
    case "next": return windowAt(text, w.head.length + w.shown.length, size);
    case "last": return windowAt(text, text.length, size);
  }
}
