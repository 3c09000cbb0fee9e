// The table settings' texts: number and byte display, column transforms.
import type { TextTable } from "../../shared/i18n/text-table";

export const tableSettingsTexts = {
  formatNumber: {
    "de": "Zahlen formatieren",
    "en": "Format Number",
    "fr-FR": "Formater les nombres",
    "zh-CN": "格式化数字",
    "ja": "数値の書式設定",
  },
  displayBytesAs: {
    "de": "Bytes anzeigen als",
    "en": "Display Bytes as",
    "fr-FR": "Afficher les octets en",
    "zh-CN": "字节显示为",
    "ja": "バイトの表示形式",
  },
  columnTransform: {
    "de": "Spaltentransformation",
    "en": "Column Transform",
    "fr-FR": "Transformation de colonnes",
    "zh-CN": "列转换",
    "ja": "列の変換",
  },
  columnTransformMsg: {
    "de": "Daten in Spalten transformieren, die die Kriterien erfüllen",
    "en": "Transform data in columns that meet the criteria",
    "fr-FR": "Transformer les données des colonnes qui répondent aux critères",
    "zh-CN": "转换符合条件的列中的数据",
    "ja": "条件に一致する列のデータを変換します",
  },
  transformTableHelp: {
    "de": "Mit 'Regex' Tabellennamen abgleichen\nWenn leer, passt es auf alle Tabellen (einschließlich Ergebnissen aus 'SQL Query')\nWenn nicht leer, passt es nur auf die angegebenen Tabellen",
    "en": "Use 'Regex' to match table names\nIf empty, it will match all tables (including results from 'SQL Query')\nIf not empty, it will only match specified tables",
    "fr-FR": "Utilisez 'Regex' pour faire correspondre les noms de tables\nSi vide, toutes les tables correspondent (y compris les résultats de 'SQL Query')\nSi non vide, seules les tables indiquées correspondent",
    "zh-CN": "使用“正则表达式”匹配表名\n为空时匹配所有表（包括“SQL 查询”的结果）\n不为空时仅匹配指定的表",
    "ja": "「正規表現」でテーブル名を照合します\n空の場合はすべてのテーブルに一致します（「SQL クエリ」の結果を含む）\n空でない場合は指定したテーブルにのみ一致します",
  },
  transformColumnHelp: {
    "de": "Mit 'Regex' Spaltennamen abgleichen\nWenn leer, wird diese Regel ignoriert\nWenn nicht leer, passt es auf die angegebenen Spalten",
    "en": "Use 'Regex' to match column names\nIf empty, this rule will be ignored\nIf not empty, it will match specified columns",
    "fr-FR": "Utilisez 'Regex' pour faire correspondre les noms de colonnes\nSi vide, cette règle est ignorée\nSi non vide, les colonnes indiquées correspondent",
    "zh-CN": "使用“正则表达式”匹配列名\n为空时忽略此规则\n不为空时匹配指定的列",
    "ja": "「正規表現」で列名を照合します\n空の場合、このルールは無視されます\n空でない場合は指定した列に一致します",
  },
  bytesSize: {
    "de": "Bytegröße",
    "en": "Bytes size",
    "fr-FR": "Taille en octets",
    "zh-CN": "字节大小",
    "ja": "バイトサイズ",
  },
  hex: {
    "de": "Hexadezimal",
    "en": "Hex",
    "fr-FR": "Hexadécimal",
    "zh-CN": "十六进制",
    "ja": "16進数",
  },
  binary: {
    "de": "Binär",
    "en": "Binary",
    "fr-FR": "Binaire",
    "zh-CN": "二进制",
    "ja": "バイナリ",
  },
  transform: {
    "de": "Umwandlung",
    "en": "Transform",
    "fr-FR": "Transformation",
    "zh-CN": "转换",
    "ja": "変換",
  },
} as const satisfies TextTable;
