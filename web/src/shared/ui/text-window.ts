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

/**
 * The window after a move: a window's length back or on, or to either end.
 * Back and on slice only the text next to the window, so a move costs the
 * window's size and not the value's.
 */
export function moved(w: TextWindow, move: WindowMove, size = WINDOW_CHARS): TextWindow {
  switch (move) {
    case "first": return windowAt(joined(w), 0, size);
    case "last": return windowAt(joined(w), Number.MAX_SAFE_INTEGER, size);
    case "next": {
      if (w.tail.length >= size) {
        const end = onCharBoundary(w.tail, size);
        return { head: w.head + w.shown, shown: w.tail.slice(0, end), tail: w.tail.slice(end) };
      }
      const rest = w.shown + w.tail;
      const cut = onCharBoundary(rest, Math.max(0, rest.length - size));
      return { head: w.head + rest.slice(0, cut), shown: rest.slice(cut), tail: "" };
    }
    case "previous": {
      if (w.head.length >= size) {
        const cut = onCharBoundary(w.head, w.head.length - size);
        return { head: w.head.slice(0, cut), shown: w.head.slice(cut), tail: w.shown + w.tail };
      }
      const rest = w.head + w.shown;
      const end = onCharBoundary(rest, Math.min(rest.length, size));
      return { head: "", shown: rest.slice(0, end), tail: rest.slice(end) + w.tail };
    }
  }
}
