// The key console of a key-value window, as a person uses it.

/** Runs `line` from the console's `input`; answers its card once the command has finished. */
export async function runConsoleLine(page, input, line) {
  const before = await page.getByTestId("kv-card").count();
  await input.fill(line);
  await input.press("Enter");
  const card = page.getByTestId("kv-card").nth(before);
  await card.and(page.locator(":not([data-state=running])")).waitFor({ timeout: 10_000 });
  return card;
}
