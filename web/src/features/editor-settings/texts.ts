// The SQL editor settings' texts.
import type { TextTable } from "../../shared/i18n/text-table";

export const editorSettingsTexts = {
  fontFamily: {
    "de": "Schriftart",
    "en": "Font Family",
    "fr-FR": "Police",
    "zh-CN": "字体",
    "ja": "フォント",
  },
  fontSize: {
    "de": "Schriftgröße",
    "en": "Font Size",
    "fr-FR": "Taille de police",
    "zh-CN": "字号",
    "ja": "フォントサイズ",
  },
  lineHeight: {
    "de": "Zeilenhöhe",
    "en": "Line Height",
    "fr-FR": "Hauteur de ligne",
    "zh-CN": "行高",
    "ja": "行の高さ",
  },
  wordWrap: {
    "de": "Zeilenumbruch",
    "en": "Word Wrap",
    "fr-FR": "Retour à la ligne",
    "zh-CN": "自动换行",
    "ja": "折り返し",
  },
  showSuggestions: {
    "de": "Vorschläge anzeigen",
    "en": "Show suggestions",
    "fr-FR": "Afficher les suggestions",
    "zh-CN": "显示建议",
    "ja": "候補を表示",
  },
} as const satisfies TextTable;
