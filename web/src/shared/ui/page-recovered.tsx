// The notice a page shows when the shell loaded it again because its web
// process had ended (a crash, the memory limit). The shell sets the reason for
// that one load; the notice stays until the user dismisses it. Its texts are
// the shell's own, apart from the pages' shared table.
import { useState, type ReactNode } from "react";
import type { TextTable } from "../i18n/text-table";
import { useTranslation } from "../i18n/translation";

declare global {
  interface Window {
    __VELMORINE_PAGE_RECOVERED?: unknown;
  }
}

export const recoveredTexts = {
  crashed: {
    "de": "Diese Seite ist unerwartet abgestürzt und wurde neu geladen. Nicht gespeicherte Änderungen in diesem Fenster sind verloren.",
    "en": "This page stopped working unexpectedly and was loaded again. Unsaved changes in this window are lost.",
    "fr-FR": "Cette page a cessé de fonctionner de manière inattendue et a été rechargée. Les modifications non enregistrées de cette fenêtre sont perdues.",
    "zh-CN": "此页面意外停止工作，已重新加载。此窗口中未保存的更改已丢失。",
    "ja": "このページは予期せず停止したため、再読み込みされました。このウィンドウの未保存の変更は失われました。",
  },
  memory: {
    "de": "Diese Seite hatte nicht mehr genug Speicher und wurde neu geladen. Nicht gespeicherte Änderungen in diesem Fenster sind verloren.",
    "en": "This page ran out of memory and was loaded again. Unsaved changes in this window are lost.",
    "fr-FR": "Cette page a manqué de mémoire et a été rechargée. Les modifications non enregistrées de cette fenêtre sont perdues.",
    "zh-CN": "此页面内存不足，已重新加载。此窗口中未保存的更改已丢失。",
    "ja": "このページはメモリが不足したため、再読み込みされました。このウィンドウの未保存の変更は失われました。",
  },
} as const satisfies TextTable;

export type RecoveredReason = keyof typeof recoveredTexts;

/** What the notice says for the reason the shell gave, or null when the page was not loaded again. */
export function recoveredReason(reason: unknown): RecoveredReason | null {
  if (reason === "memory") return "memory";
  if (typeof reason === "string" && reason !== "") return "crashed";
  return null;
}

export function PageRecoveredNotice({ top }: { top: number }): ReactNode {
  const { t, language } = useTranslation();
  const [reason, setReason] = useState(() => recoveredReason(typeof window === "undefined" ? undefined : window.__VELMORINE_PAGE_RECOVERED));
  if (reason === null) return null;
  return (
    <div className="page-recovered" role="alert" data-testid="page-recovered" style={{ top: top + 8 }}>
      <span>{recoveredTexts[reason][language]}</span>
      <button className="page-recovered-close" aria-label={t("close")} onClick={() => setReason(null)}>
        <svg width="10" height="10" viewBox="0 0 10 10" fill="none" stroke="currentColor" strokeWidth="1.2" aria-hidden="true"><path d="M1 1l8 8M9 1L1 9" /></svg>
      </button>
    </div>
  );
}
