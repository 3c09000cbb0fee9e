// Which completion items the provider hands the code editor for the part of a
// word already typed. The editor scores every item it is given on every key
// while its list is open, and a PostgreSQL catalog alone brings thousands of
// function names: the first letter of a word would have the editor score and
// sort thousands of labels per key. So only the items that can stand at the
// top of the editor's list are handed over, at most `cap` of them, and the
// answer says when some were left out, so that the editor asks again as the
// word grows (and the list narrows to the rest).
//
// As a rule the editor ranks a label that starts with the typed text above
// one holding it at the start of a word part, that above one holding it
// anywhere, and that above one holding its letters only in order; labels it
// ranks alike come in label order. The items are taken in that order, so what
// is left out would have been shown below what is handed over.
import { holdsInOrder } from "./holds-in-order";

/** The default number of items handed over for one word. */
export const OFFERED_ITEMS = 300;

export interface ItemIndex {
  /** Lower-cased labels, by item. */
  lowered: readonly string[];
  /** Item positions in label order (as the code editor sorts equal-ranked items). */
  byLabel: readonly number[];
}

export function indexItems(labels: readonly string[]): ItemIndex {
  const lowered = labels.map((l) => l.toLowerCase());
  const byLabel = labels.map((_, i) => i).sort((a, b) => (labels[a]! < labels[b]! ? -1 : labels[a]! > labels[b]! ? 1 : a - b));
  return { lowered, byLabel };
}

const WORD_PART_START = /[\s_.$#@-]/;

function rank(label: string, typed: string): number {
  if (label.startsWith(typed)) return 0;
  let at = label.indexOf(typed, 1);
  if (at > 0) {
    for (; at > 0; at = label.indexOf(typed, at + 1)) if (WORD_PART_START.test(label[at - 1]!)) return 1;
    return 2;
  }
  return holdsInOrder(label, typed) ? 3 : -1;
}

/**
 * The items to hand over for `typed` (the word's typed part, any case): item
 * positions, and whether they are all the items that can match it.
 */
export function offeredItems(index: ItemIndex, typed: string, cap = OFFERED_ITEMS): { items: number[]; complete: boolean } {
  const wanted = typed.toLowerCase();
  const ranks: number[][] = [[], [], [], []];
  for (const i of index.byLabel) {
    const r = rank(index.lowered[i]!, wanted);
    if (r < 0) continue;
    ranks[r]!.push(i);
    // The best rank alone fills the list: nothing else can reach it.
    if (r === 0 && ranks[0]!.length > cap) break;
  }
  const all = ranks.flat();
  return all.length > cap ? { items: all.slice(0, cap), complete: false } : { items: all, complete: true };
}
