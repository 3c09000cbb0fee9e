// The query history panel's texts.
import type { TextTable } from "../../shared/i18n/text-table";

export const queryHistoryTexts = {
  history: {
    "de": "Verlauf",
    "en": "History",
    "fr-FR": "Historique",
    "zh-CN": "历史",
    "ja": "履歴",
  },
  queryHistory: {
    "de": "Abfrageverlauf",
    "en": "Query history",
    "fr-FR": "Historique des requêtes",
    "zh-CN": "查询历史",
    "ja": "クエリ履歴",
  },
  noHistory: {
    "de": "Kein Verlauf",
    "en": "No history",
    "fr-FR": "Aucun historique",
    "zh-CN": "没有历史记录",
    "ja": "履歴がありません",
  },
} as const satisfies TextTable;
