import { describe, expect, it } from "vitest";
import { chooseLanguage, languageOptions } from "../src/shared/i18n/language";

describe("language choice", () => {
  it.each<[string | null, string[], string]>([
    ["ja", ["de-DE"], "ja"],
    ["fr-FR", [], "fr-FR"],
    [null, ["en-GB", "de-DE"], "de"], // en-GB is skipped, de-DE matches in lower case
    [null, ["zh-TW"], "en"],
    ["fr", ["FR"], "fr-FR"], // a stored "fr" is no language value: the system decides
    ["fr", ["it"], "en"],
    [null, ["de-AT", "ZH-cn"], "zh-CN"],
    [null, ["EN-us"], "en"],
    [null, ["ja-JP"], "ja"],
    [null, ["fr-fr"], "fr-FR"],
    [null, [], "en"],
    ["", ["de"], "de"],
  ])("stored %s with system %j gives %s", (stored, system, expected) => {
    expect(chooseLanguage(stored, system)).toBe(expected);
  });

  it("offers the five languages in order", () => {
    expect(languageOptions.map((o) => `${o.value}:${o.name}`)).toEqual([
      "de:Deutsch", "en:English", "fr-FR:français", "zh-CN:简体中文", "ja:日本語",
    ]);
  });
});
