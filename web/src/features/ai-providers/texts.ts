// The AI provider settings' texts.
import type { TextTable } from "../../shared/i18n/text-table";

export const aiProvidersTexts = {
  newProvider: {
    "de": "Neuer Anbieter",
    "en": "New Provider",
    "fr-FR": "Nouveau fournisseur",
    "zh-CN": "新建提供商",
    "ja": "新しいプロバイダー",
  },
  noProvider: {
    "de": "Kein Anbieter",
    "en": "No Provider",
    "fr-FR": "Aucun fournisseur",
    "zh-CN": "没有提供商",
    "ja": "プロバイダーがありません",
  },
} as const satisfies TextTable;
