// The keyboard-shortcut reference's texts.
import type { TextTable } from "../../shared/i18n/text-table";

export const keyboardShortcutsTexts = {
  tool: {
    "de": "Werkzeug",
    "en": "Tool",
    "fr-FR": "Outil",
    "zh-CN": "工具",
    "ja": "ツール",
  },
} as const satisfies TextTable;
