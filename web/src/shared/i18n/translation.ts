// The window's texts and language-dependent formatters, rebuilt from local
// storage when the page loads and whenever any window says "refresh-translation".
import { emit, listen } from "../ipc";
import { localSettings, onStorageChanged } from "../settings/local-storage";
import { events } from "../settings/events";
import { createStore, useStore } from "../store";
import { chooseLanguage, type Language } from "./language";
import { templateTexts } from "./template-texts";
import { texts } from "./texts";

export type TextKey = keyof typeof texts;
export type TemplateKey = keyof typeof templateTexts;

export interface Translation {
  language: Language;
  t: (key: TextKey) => string;
  tf: (key: TemplateKey, argument: unknown) => string;
  numberUtil: Intl.NumberFormat;
  relativeTimeUtil: Intl.RelativeTimeFormat;
  /** `numberUtil` when the grid formats numbers, else absent. */
  tableNumberUtil: Intl.NumberFormat | undefined;
  formatTableNumber: boolean;
}

export function buildTranslation(language: Language, formatTableNumber: boolean): Translation {
  const numberUtil = new Intl.NumberFormat(language, { maximumFractionDigits: 20 });
  return {
    language,
    t: (key) => texts[key][language],
    tf: (key, argument) => templateTexts[key][language](argument),
    numberUtil,
    relativeTimeUtil: new Intl.RelativeTimeFormat(language, { style: "narrow" }),
    tableNumberUtil: formatTableNumber ? numberUtil : undefined,
    formatTableNumber,
  };
}

function systemLanguages(): readonly string[] {
  if (typeof navigator === "undefined") return [];
  return navigator.languages?.length ? navigator.languages : [navigator.language];
}

export function readTranslation(): Translation {
  return buildTranslation(
    chooseLanguage(localSettings.read("language"), systemLanguages()),
    localSettings.formatTableNumber(),
  );
}

export const translationStore = createStore<Translation>(buildTranslation("en", true));

/** Called once by the shared text module: reads the language and follows later changes. */
export function startTranslation(): void {
  translationStore.set(readTranslation());
  const refresh = () => translationStore.set(readTranslation());
  listen(events.refreshTranslation, refresh);
  onStorageChanged(["language", "formatTableNumber"], refresh);
}

export function useTranslation(): Translation {
  return useStore(translationStore);
}

/** Lookups outside components (message boxes, menus) read the current state. */
export const t = (key: TextKey): string => translationStore.get().t(key);
export const tf = (key: TemplateKey, argument: unknown): string => translationStore.get().tf(key, argument);

export function setLanguage(language: Language): void {
  localSettings.write("language", language);
  emit(events.refreshTranslation);
}

export function setFormatTableNumber(on: boolean): void {
  localSettings.write("formatTableNumber", on ? "1" : "0");
  emit(events.refreshTranslation);
}

/** Durations under a second in milliseconds, longer ones in seconds with their fraction. */
export function formatDuration(milliseconds: number): string {
  return milliseconds < 1000 ? tf("ms", milliseconds) : tf("sec", milliseconds / 1000);
}
