// The backup window's texts. The dump tools' own words (their options, such
// as "--clean") stay as the tools spell them.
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
  // The kind of file a dump is written as (a noun, not the verb of "Format SQL").
  dumpFormat: { "de": "Format", "en": "Format", "fr-FR": "Format", "zh-CN": "格式", "ja": "形式" },
  dumpFormatPlain: { "de": "Klartext", "en": "Plain", "fr-FR": "Texte brut", "zh-CN": "纯文本", "ja": "プレーンテキスト" },
  dumpFormatCustom: {
    "de": "Eigenes Archiv",
    "en": "Custom",
    "fr-FR": "Archive personnalisée",
    "zh-CN": "自定义归档",
    "ja": "カスタムアーカイブ",
  },
  dumpFormatTar: { "de": "Tar-Archiv", "en": "Tar", "fr-FR": "Archive tar", "zh-CN": "Tar 归档", "ja": "tar アーカイブ" },
  // How table rows are written into the dump.
  dumpStatement: { "de": "Anweisung", "en": "Statement", "fr-FR": "Instruction", "zh-CN": "语句", "ja": "ステートメント" },
  dumpStatementCopy: { "de": "Kopieren (COPY)", "en": "Copy", "fr-FR": "Copie (COPY)", "zh-CN": "复制 (COPY)", "ja": "コピー (COPY)" },
  dumpStatementColumnInsert: {
    "de": "Einfügen mit Spaltennamen",
    "en": "Column Insert",
    "fr-FR": "Insertion avec colonnes",
    "zh-CN": "带列名插入",
    "ja": "列名付き挿入",
  },
  dumpStatementInsert: {
    "de": "Einfügen (INSERT)",
    "en": "Insert",
    "fr-FR": "Insertion (INSERT)",
    "zh-CN": "插入 (INSERT)",
    "ja": "挿入 (INSERT)",
  },
  backupSchema: { "de": "Schema", "en": "Schema", "fr-FR": "Schéma", "zh-CN": "模式", "ja": "スキーマ" },
  excludeSchema: {
    "de": "Schema ausschließen",
    "en": "Exclude Schema",
    "fr-FR": "Exclure le schéma",
    "zh-CN": "排除模式",
    "ja": "除外するスキーマ",
  },
  excludeTable: {
    "de": "Tabelle ausschließen",
    "en": "Exclude Table",
    "fr-FR": "Exclure la table",
    "zh-CN": "排除表",
    "ja": "除外するテーブル",
  },
  ignoreTable: {
    "de": "Tabelle ignorieren",
    "en": "Ignore Table",
    "fr-FR": "Ignorer la table",
    "zh-CN": "忽略表",
    "ja": "無視するテーブル",
  },
  onlyMainSchema: {
    "de": "HINWEIS: Nur das Schema main wird unterstützt.",
    "en": "NOTE: Only main schema is supported.",
    "fr-FR": "REMARQUE : seul le schéma main est pris en charge.",
    "zh-CN": "注意：仅支持 main 模式。",
    "ja": "注意: main スキーマのみ対応しています。",
  },
  readyToBackup: {
    "de": "Bereit zur Sicherung...",
    "en": "Ready to backup...",
    "fr-FR": "Prêt pour la sauvegarde...",
    "zh-CN": "准备备份...",
    "ja": "バックアップの準備ができました...",
  },
  // "{type}" is the connection kind's display name.
  backupNotSupported: {
    "de": "Die Datenbank '{type}' wird derzeit nicht für Sicherungen unterstützt.",
    "en": "The '{type}' database is not currently supported for backup.",
    "fr-FR": "La base de données '{type}' n'est pas encore prise en charge pour la sauvegarde.",
    "zh-CN": "当前不支持备份 '{type}' 数据库。",
    "ja": "'{type}' データベースのバックアップには現在対応していません。",
  },
} as const satisfies TextTable;
