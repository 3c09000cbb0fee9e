// Tag lists (schemas, tables, databases): a text adds one tag per space-separated piece.

/** The list with every new, non-blank piece of the text appended in order; an exact duplicate is skipped. */
export function addTags(list: readonly string[], input: string): string[] {
  if (input.trim() === "") return [...list];
  const out = [...list];
  for (const piece of input.split(" ")) {
    if (piece.trim() === "" || out.includes(piece)) continue;
    out.push(piece);
  }
  return out;
}
