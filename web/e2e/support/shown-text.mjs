// The text of an element as a person reads it. Coloured SQL is drawn with
// no-break spaces once its colours arrive, which may be just before or just
// after a test reads it; this reads both alike.
export async function shownText(locator) {
  return (await locator.innerText()).replace(/\u00a0/g, " ");
}
