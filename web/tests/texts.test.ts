import { beforeEach, describe, expect, it } from "vitest";
import { buildTranslation, formatDuration, translationStore } from "../src/shared/i18n/translation";
import { featureTextTables } from "../src/features/texts";
import { plainTexts } from "../src/shared/i18n/plain-texts";
import { texts } from "../src/shared/i18n/texts";
import { templateTexts } from "../src/shared/i18n/template-texts";

const languages = ["de", "en", "fr-FR", "zh-CN", "ja"] as const;

describe("text table", () => {
  it("has 434 plain and 17 template keys", () => {
    expect(Object.keys(texts)).toHaveLength(434);
    expect(Object.keys(templateTexts)).toHaveLength(17);
  });

  it("keeps each key in exactly one table, the shared one or a feature's", () => {
    const tables = [plainTexts, ...Object.values(featureTextTables)];
    const owners = new Map<string, number>();
    for (const table of tables) for (const key of Object.keys(table)) owners.set(key, (owners.get(key) ?? 0) + 1);
    expect([...owners].filter(([, count]) => count !== 1)).toEqual([]);
    expect(owners.size).toBe(Object.keys(texts).length);
    expect(buildTranslation("en", true).t("noConnections")).toBe("No connection"); // a feature's text through the one lookup
  });

  it("carries every plain key in exactly the five languages, none empty", () => {
    for (const [key, entry] of Object.entries(texts)) {
      expect(Object.keys(entry).sort(), key).toEqual([...languages].sort());
      for (const language of languages) expect(entry[language].trim(), `${key} ${language}`).not.toBe("");
    }
  });

  it("inserts the argument in every template in every language", () => {
    for (const [key, entry] of Object.entries(templateTexts)) {
      expect(Object.keys(entry).sort(), key).toEqual([...languages].sort());
      for (const language of languages) expect(entry[language]("«ARG»"), `${key} ${language}`).toContain("«ARG»");
    }
  });

  it("translates: apart from names and symbols, the other languages differ from English", () => {
    const same = languages.filter((l) => l !== "en").map((l) =>
      Object.entries(texts).filter(([, e]) => e[l] === e.en).length,
    );
    for (const count of same) expect(count).toBeLessThan(33); // loanwords such as Port, Proxy, Index
  });

  it("keeps the English texts and their line structure", () => {
    const en = buildTranslation("en", true);
    expect(en.t("raedFileFailed")).toBe("Read file failed");
    expect(en.t("readOnlyWarning")).toBe("Note: 'Read-only' mode only limits UI changes, It is not entirely secure.");
    expect(en.t("transformTableHelp").split("\n")).toHaveLength(3);
    for (const language of languages) {
      expect(texts.transformTableHelp[language].split("\n"), language).toHaveLength(3);
      expect(texts.transformColumnHelp[language].split("\n"), language).toHaveLength(3);
    }
    expect(en.tf("rowsCount", 1)).toBe("1 rows");
    expect(en.tf("newVersionInstalled", "3.1.6")).toBe("New version(3.1.6) installed!");
    expect(en.tf("deleteMessage", "x")).toBe("Are you sure you want to delete 'x'?");
  });

  it("looks texts up in the window's language", () => {
    expect(buildTranslation("de", true).t("settings")).toBe("Einstellungen");
    expect(buildTranslation("ja", true).t("cancel")).toBe("キャンセル");
  });

  it("builds number formatters for the language, and the grid's only when on", () => {
    const de = buildTranslation("de", true);
    expect(de.numberUtil.format(1234.5)).toBe("1.234,5");
    expect(de.numberUtil.resolvedOptions().maximumFractionDigits).toBe(20);
    expect(de.tableNumberUtil).toBe(de.numberUtil);
    const off = buildTranslation("en", false);
    expect(off.tableNumberUtil).toBeUndefined();
    expect(off.formatTableNumber).toBe(false);
    expect(off.relativeTimeUtil.resolvedOptions().style).toBe("narrow");
  });
});

describe("durations", () => {
  beforeEach(() => translationStore.set(buildTranslation("en", true)));
  it.each([[0, "0ms"], [999, "999ms"], [1000, "1s"], [1500, "1.5s"]])("%d ms reads %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});
