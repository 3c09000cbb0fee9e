// The notice of a page the shell loaded again after its web process ended.
import { describe, expect, it } from "vitest";
import { languageOptions } from "../src/shared/i18n/language";
import { recoveredReason, recoveredTexts } from "../src/shared/ui/page-recovered";

describe("the notice of a page loaded again", () => {
  it.each([
    ["crashed", "crashed"],
    ["ended", "crashed"],
    ["memory", "memory"],
    [undefined, null],
    ["", null],
    [42, null],
  ])("reason %j says %j", (given, said) => {
    expect(recoveredReason(given)).toBe(said);
  });

  it("speaks every interface language", () => {
    for (const texts of Object.values(recoveredTexts))
      for (const { value } of languageOptions) expect(texts[value].length).toBeGreaterThan(10);
  });
});
