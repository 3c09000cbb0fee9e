// The five interface languages and how a window picks one.

export const Language = {
  de: "de",
  en: "en",
  frFR: "fr-FR",
  zhCN: "zh-CN",
  ja: "ja",
} as const;

export type Language = (typeof Language)[keyof typeof Language];

export const languageOptions: ReadonlyArray<{ name: string; value: Language }> = [
  { name: "Deutsch", value: Language.de },
  { name: "English", value: Language.en },
  { name: "français", value: Language.frFR },
  { name: "简体中文", value: Language.zhCN },
  { name: "日本語", value: Language.ja },
];

const allLanguages: ReadonlySet<string> = new Set(Object.values(Language));

export function isLanguage(value: unknown): value is Language {
  return typeof value === "string" && allLanguages.has(value);
}

// Only these exact system tags count; a region variant that is not listed
// (de-AT, zh-TW) is skipped rather than reduced to its base language.
const systemTags: Readonly<Record<string, Language>> = {
  en: Language.en,
  "en-us": Language.en,
  de: Language.de,
  "de-de": Language.de,
  fr: Language.frFR,
  "fr-fr": Language.frFR,
  "zh-cn": Language.zhCN,
  ja: Language.ja,
  "ja-jp": Language.ja,
};

/** The stored choice when it is one of ours, else the first system language we know, else English. */
export function chooseLanguage(stored: string | null | undefined, systemLanguages: readonly string[]): Language {
  if (isLanguage(stored)) return stored;
  for (const tag of systemLanguages) {
    const match = systemTags[tag.toLowerCase()];
    if (match) return match;
  }
  return Language.en;
}
