// The query tab's own texts.
import type { TextTable } from "../../shared/i18n/text-table";

export const queryTabTexts = {
  noError: {
    "de": "Kein Fehler",
    "en": "No error",
    "fr-FR": "Aucune erreur",
    "zh-CN": "没有错误",
    "ja": "エラーなし",
  },
  unsavedQuery: {
    "de": "Nicht gespeichert",
    "en": "Not saved",
    "fr-FR": "Non enregistré",
    "zh-CN": "未保存",
    "ja": "未保存",
  },
} as const satisfies TextTable;
