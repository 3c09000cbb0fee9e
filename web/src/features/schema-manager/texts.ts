// The relationship view's texts. "NOT NULL" and "EMPTY" stay as written: they
// are SQL words and the value marker the grids show in every language.
import type { TextTable } from "../../shared/i18n/text-table";

export const sqlMarkers = {
  empty: "EMPTY",
  notNull: "NOT NULL",
} as const;

export const schemaManagerTexts = {
  light: {
    "de": "Hell",
    "en": "Light",
    "fr-FR": "Clair",
    "zh-CN": "浅色",
    "ja": "ライト",
  },
  dark: {
    "de": "Dunkel",
    "en": "Dark",
    "fr-FR": "Sombre",
    "zh-CN": "深色",
    "ja": "ダーク",
  },
  copyTableSchema: {
    "de": "Tabellenschema kopieren",
    "en": "Copy Table Schema",
    "fr-FR": "Copier le schéma de la table",
    "zh-CN": "复制表结构",
    "ja": "テーブルスキーマをコピー",
  },
  image: {
    "de": "Bild",
    "en": "Image",
    "fr-FR": "Image",
    "zh-CN": "图片",
    "ja": "画像",
  },
} as const satisfies TextTable;
