// The general settings' texts.
import type { TextTable } from "../../shared/i18n/text-table";

export const generalSettingsTexts = {
  appearance: {
    "de": "Darstellung",
    "en": "Appearance",
    "fr-FR": "Apparence",
    "zh-CN": "外观",
    "ja": "外観",
  },
  zoom: {
    "de": "Zoom",
    "en": "Zoom",
    "fr-FR": "Zoom",
    "zh-CN": "缩放",
    "ja": "ズーム",
  },
} as const satisfies TextTable;
