// The backup window's texts.
import type { TextTable } from "../../shared/i18n/text-table";

export const backupTexts = {
  backupDatabase: {
    "de": "Datenbank sichern",
    "en": "Backup Database",
    "fr-FR": "Sauvegarder la base de données",
    "zh-CN": "备份数据库",
    "ja": "データベースをバックアップ",
  },
  backup: {
    "de": "Sicherung",
    "en": "Backup",
    "fr-FR": "Sauvegarde",
    "zh-CN": "备份",
    "ja": "バックアップ",
  },
} as const satisfies TextTable;
