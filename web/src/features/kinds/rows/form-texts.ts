// Texts of the connection forms and the manager that the shared text table
// does not hold; same five languages, looked up through the window's language.
import { translationStore, useTranslation } from "../../../shared/i18n/translation";
import type { Language } from "../../../shared/i18n/language";

type Entry = Record<Language, string>;
const same = (text: string): Entry => ({ de: text, en: text, "fr-FR": text, "zh-CN": text, ja: text });

const texts = {
  jsonKey: same("JSON Key"),
  jsonKeyFile: { de: "JSON-Schlüsseldatei", en: "JSON Key file", "fr-FR": "Fichier de clé JSON", "zh-CN": "JSON 密钥文件", ja: "JSON キーファイル" },
  jsonKeyHint: same("IAM & Admin -> Service Account's JSON Key file"),
  projectId: { de: "Projekt-ID", en: "Project ID", "fr-FR": "ID du projet", "zh-CN": "项目 ID", ja: "プロジェクト ID" },
  projectIdTip: {
    de: "Optional. In der Regel nicht nötig, es sei denn, Ihre JSON-Schlüsseldatei enthält kein Feld 'project_id'.",
    en: "Optional. Generally not required unless your JSON Key file does not contain a 'project_id' field.",
    "fr-FR": "Facultatif. Généralement inutile, sauf si votre fichier de clé JSON ne contient pas de champ 'project_id'.",
    "zh-CN": "可选。通常不需要，除非您的 JSON 密钥文件不含 'project_id' 字段。",
    ja: "任意。JSON キーファイルに 'project_id' フィールドがない場合を除き、通常は不要です。",
  },
  dataset: { de: "Dataset", en: "Dataset", "fr-FR": "Jeu de données", "zh-CN": "数据集", ja: "データセット" },
  datasetTip: {
    de: "Optional. Legt das Standard-'dataset' für nicht qualifizierte Tabellennamen fest. Ohne Angabe müssen alle Tabellennamen als 'dataset.table' angegeben werden.",
    en: "Optional. Specifies the default 'dataset' to assume for any unqualified table names in the query. If not set, all table names in the query string must be qualified in the format 'dataset.table'.",
    "fr-FR": "Facultatif. Indique le 'dataset' par défaut des noms de table non qualifiés. Sinon, chaque nom de table doit être écrit 'dataset.table'.",
    "zh-CN": "可选。为查询中未限定的表名指定默认 'dataset'。未设置时，所有表名都必须写成 'dataset.table'。",
    ja: "任意。クエリ内の修飾されていないテーブル名に使う既定の 'dataset' を指定します。未設定の場合、すべてのテーブル名を 'dataset.table' の形式で書く必要があります。",
  },
  accessKey: { de: "Zugriffsschlüssel", en: "Access Key", "fr-FR": "Clé d'accès", "zh-CN": "访问密钥", ja: "アクセスキー" },
  secretKey: { de: "Geheimer Schlüssel", en: "Secret Key", "fr-FR": "Clé secrète", "zh-CN": "私有密钥", ja: "シークレットキー" },
  listAllBuckets: { de: "Alle Buckets auflisten", en: "List all buckets", "fr-FR": "Lister tous les buckets", "zh-CN": "列出所有存储桶", ja: "すべてのバケットを表示" },
  apiToken: same("API Token"),
  apiOrigin: same("API Origin"),
  httpPath: same("HTTP Path"),
  token: same("Token"),
  jwtToken: same("JWT Token"),
  catalog: { de: "Katalog", en: "Catalog", "fr-FR": "Catalogue", "zh-CN": "目录", ja: "カタログ" },
  schema: { de: "Schema", en: "Schema", "fr-FR": "Schéma", "zh-CN": "模式", ja: "スキーマ" },
  cipher: { de: "Chiffre", en: "Cipher", "fr-FR": "Chiffrement", "zh-CN": "加密算法", ja: "暗号" },
  none: { de: "Keine", en: "None", "fr-FR": "Aucun", "zh-CN": "无", ja: "なし" },
  url: same("URL"),
  tls: same("TLS"),
  hostname: { de: "Hostname", en: "Hostname", "fr-FR": "Nom d'hôte", "zh-CN": "主机名", ja: "ホスト名" },
  disableHostnameVerification: {
    de: "Hostname-Prüfung aus", en: "Disable hostname verification", "fr-FR": "Désactiver la vérification du nom d'hôte",
    "zh-CN": "禁用主机名验证", ja: "ホスト名の検証を無効化",
  },
  enableHostnameVerification: {
    de: "Hostname-Prüfung an", en: "Enable hostname verification", "fr-FR": "Activer la vérification du nom d'hôte",
    "zh-CN": "启用主机名验证", ja: "ホスト名の検証を有効化",
  },
  ssh: same("SSH"),
  sshAgent: { de: "SSH-Agent", en: "SSH Agent", "fr-FR": "Agent SSH", "zh-CN": "SSH 代理", ja: "SSH エージェント" },
  sshAgentDefault: { de: "Standard: $SSH_AUTH_SOCK", en: "Default: $SSH_AUTH_SOCK", "fr-FR": "Par défaut : $SSH_AUTH_SOCK", "zh-CN": "默认：$SSH_AUTH_SOCK", ja: "既定：$SSH_AUTH_SOCK" },
  fromEnv: { de: "Aus env:", en: "From env:", "fr-FR": "Depuis env :", "zh-CN": "来自环境变量：", ja: "環境変数から：" },
  fromEnvFile: { de: "Aus env-Datei:", en: "From env file:", "fr-FR": "Depuis un fichier env :", "zh-CN": "来自 env 文件：", ja: "env ファイルから：" },
  fromFile: { de: "Aus Dateiinhalt:", en: "From file content:", "fr-FR": "Depuis le contenu d'un fichier :", "zh-CN": "来自文件内容：", ja: "ファイルの内容から：" },
  fromShell: { de: "Aus Shell-Ausgabe:", en: "From shell output:", "fr-FR": "Depuis la sortie d'une commande :", "zh-CN": "来自命令输出：", ja: "シェルの出力から：" },
  unsupportedFileVersion: same("Unsupported file format version"),
  includeSecrets: {
    de: "Passwörter, Tokens und Schlüssel einschließen", en: "Include passwords, tokens and keys",
    "fr-FR": "Inclure les mots de passe, jetons et clés", "zh-CN": "包含密码、令牌和密钥", ja: "パスワード、トークン、キーを含める",
  },
  copyAsURLWithSecrets: {
    de: "Als URL mit Passwort kopieren", en: "Copy as URL with Password", "fr-FR": "Copier comme URL avec le mot de passe",
    "zh-CN": "复制为 URL（含密码）", ja: "パスワード付きで URL をコピー",
  },
  confirmReferencesTitle: {
    de: "Externe Geheimnisse zulassen?", en: "Allow external secrets?", "fr-FR": "Autoriser les secrets externes ?",
    "zh-CN": "允许外部凭据？", ja: "外部のシークレットを許可しますか？",
  },
  confirmReferencesMessage: {
    de: "Diese Verbindung wurde importiert. Für ihre Zugangsdaten wird ein Befehl ausgeführt oder eine lokale Datei gelesen:",
    en: "This connection was imported. To get its credentials it runs a command or reads a local file:",
    "fr-FR": "Cette connexion a été importée. Pour obtenir ses identifiants, elle exécute une commande ou lit un fichier local :",
    "zh-CN": "此连接是导入的。为获取凭据，它会运行命令或读取本地文件：",
    ja: "この接続はインポートされたものです。資格情報を得るためにコマンドを実行するか、ローカルファイルを読み込みます：",
  },
  korvantaDirectNote: {
    de: "Eine direkte Verbindung ist weder verschlüsselt noch authentifiziert. Verwenden Sie außerhalb eines vertrauenswürdigen Netzes den SSH-Tunnel.",
    en: "A direct connection is neither encrypted nor authenticated. Outside a trusted network, use the SSH tunnel.",
    "fr-FR": "Une connexion directe n'est ni chiffrée ni authentifiée. Hors d'un réseau de confiance, utilisez le tunnel SSH.",
    "zh-CN": "直接连接既不加密也不验证服务器身份。在受信任网络之外，请使用 SSH 隧道。",
    ja: "直接接続は暗号化も認証もされません。信頼できるネットワークの外では SSH トンネルを使用してください。",
  },
} satisfies Record<string, Entry>;

export type FormTextKey = keyof typeof texts;

export const ft = (key: FormTextKey): string => texts[key][translationStore.get().language];

/** The lookup inside components, redrawn when the language changes. */
export function useFormTexts(): (key: FormTextKey) => string {
  const { language } = useTranslation();
  return (key) => texts[key][language];
}
