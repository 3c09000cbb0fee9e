// The completion provider's narrowing test: the editor keeps an item only when
// the typed text (lower-cased) is a subsequence of its lower-cased label, so
// items failing this one can never show and need not be handed over.

/** Whether `text` holds the characters of `wanted` in order, not necessarily adjacent. */
export function holdsInOrder(text: string, wanted: string): boolean {
  let at = 0;
  for (let k = 0; k < wanted.length; k++) {
    at = text.indexOf(wanted[k]!, at) + 1;
    if (at === 0) return false;
  }
  return true;
}
