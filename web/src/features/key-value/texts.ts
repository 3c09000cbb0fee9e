// The key-value browser's texts.
import type { TextTable } from "../../shared/i18n/text-table";

export const keyValueTexts = {
  copyKey: {
    "de": "Schlüssel kopieren",
    "en": "Copy Key",
    "fr-FR": "Copier la clé",
    "zh-CN": "复制键",
    "ja": "キーをコピー",
  },
  fullKeyName: {
    "de": "Vollständiger Schlüsselname",
    "en": "Full Key Name",
    "fr-FR": "Nom complet de la clé",
    "zh-CN": "完整键名",
    "ja": "キーの完全な名前",
  },
  command: {
    "de": "Befehl",
    "en": "Command",
    "fr-FR": "Commande",
    "zh-CN": "命令",
    "ja": "コマンド",
  },
  console: {
    "de": "Konsole",
    "en": "Console",
    "fr-FR": "Console",
    "zh-CN": "控制台",
    "ja": "コンソール",
  },
  clearScreen: {
    "de": "Bildschirm leeren",
    "en": "Clear Screen",
    "fr-FR": "Effacer l'écran",
    "zh-CN": "清屏",
    "ja": "画面をクリア",
  },
  s3FileTooLarge: {
    "de": "Diese Datei ist zu groß für eine Vorschau. Bitte laden Sie sie auf Ihren Computer herunter und öffnen Sie sie dort.",
    "en": "This file is too large to preview here. Please download it to your local computer and then preview it.",
    "fr-FR": "Ce fichier est trop volumineux pour être prévisualisé ici. Téléchargez-le sur votre ordinateur pour le prévisualiser.",
    "zh-CN": "此文件过大，无法在此预览。请下载到本地计算机后再预览。",
    "ja": "このファイルは大きすぎるためここではプレビューできません。コンピューターにダウンロードしてからプレビューしてください。",
  },
} as const satisfies TextTable;
