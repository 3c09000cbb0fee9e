// Texts with one inserted value. Each language places the value where its grammar
// needs it; English has no singular forms ("1 rows"), and neither do the others here.

export const templateTexts = {
  newVersionInstalled: {
    "de": (version: unknown) => `Neue Version (${String(version)}) installiert!`,
    "en": (version: unknown) => `New version(${String(version)}) installed!`,
    "fr-FR": (version: unknown) => `Nouvelle version (${String(version)}) installée !`,
    "zh-CN": (version: unknown) => `新版本（${String(version)}）已安装！`,
    "ja": (version: unknown) => `新しいバージョン（${String(version)}）をインストールしました！`,
  },
  connectTo: {
    "de": (connection: unknown) => `Verbinden mit: ${String(connection)}`,
    "en": (connection: unknown) => `Connect to: ${String(connection)}`,
    "fr-FR": (connection: unknown) => `Se connecter à : ${String(connection)}`,
    "zh-CN": (connection: unknown) => `连接到：${String(connection)}`,
    "ja": (connection: unknown) => `接続先：${String(connection)}`,
  },
  deleteMessage: {
    "de": (name: unknown) => `Möchten Sie '${String(name)}' wirklich löschen?`,
    "en": (name: unknown) => `Are you sure you want to delete '${String(name)}'?`,
    "fr-FR": (name: unknown) => `Voulez-vous vraiment supprimer '${String(name)}' ?`,
    "zh-CN": (name: unknown) => `确定要删除“${String(name)}”吗？`,
    "ja": (name: unknown) => `「${String(name)}」を削除してもよろしいですか？`,
  },
  dropSchemaMessage: {
    "de": (schema: unknown) => `Möchten Sie das Schema '${String(schema)}' wirklich löschen?`,
    "en": (schema: unknown) => `Are you sure you want to drop schema '${String(schema)}'?`,
    "fr-FR": (schema: unknown) => `Voulez-vous vraiment supprimer le schéma '${String(schema)}' ?`,
    "zh-CN": (schema: unknown) => `确定要删除模式“${String(schema)}”吗？`,
    "ja": (schema: unknown) => `スキーマ「${String(schema)}」を削除してもよろしいですか？`,
  },
  hidenPrimaryColumnMsg: {
    "de": (column: unknown) => `Die Primärschlüsselspalte '${String(column)}' nicht ausblenden`,
    "en": (column: unknown) => `Do not hide the primary key column '${String(column)}'`,
    "fr-FR": (column: unknown) => `Ne masquez pas la colonne de clé primaire '${String(column)}'`,
    "zh-CN": (column: unknown) => `请勿隐藏主键列“${String(column)}”`,
    "ja": (column: unknown) => `主キー列「${String(column)}」は非表示にしないでください`,
  },
  rowsCount: {
    "de": (count: unknown) => `${String(count)} Zeilen`,
    "en": (count: unknown) => `${String(count)} rows`,
    "fr-FR": (count: unknown) => `${String(count)} lignes`,
    "zh-CN": (count: unknown) => `${String(count)} 行`,
    "ja": (count: unknown) => `${String(count)} 行`,
  },
  colsCount: {
    "de": (count: unknown) => `${String(count)} Spalten`,
    "en": (count: unknown) => `${String(count)} cols`,
    "fr-FR": (count: unknown) => `${String(count)} colonnes`,
    "zh-CN": (count: unknown) => `${String(count)} 列`,
    "ja": (count: unknown) => `${String(count)} 列`,
  },
  ms: {
    "de": (milliseconds: unknown) => `${String(milliseconds)} ms`,
    "en": (milliseconds: unknown) => `${String(milliseconds)}ms`,
    "fr-FR": (milliseconds: unknown) => `${String(milliseconds)} ms`,
    "zh-CN": (milliseconds: unknown) => `${String(milliseconds)} 毫秒`,
    "ja": (milliseconds: unknown) => `${String(milliseconds)} ミリ秒`,
  },
  sec: {
    "de": (seconds: unknown) => `${String(seconds)} s`,
    "en": (seconds: unknown) => `${String(seconds)}s`,
    "fr-FR": (seconds: unknown) => `${String(seconds)} s`,
    "zh-CN": (seconds: unknown) => `${String(seconds)} 秒`,
    "ja": (seconds: unknown) => `${String(seconds)} 秒`,
  },
  rowsAffected: {
    "de": (count: unknown) => `${String(count)} Zeilen betroffen`,
    "en": (count: unknown) => `${String(count)} rows affected`,
    "fr-FR": (count: unknown) => `${String(count)} lignes affectées`,
    "zh-CN": (count: unknown) => `影响了 ${String(count)} 行`,
    "ja": (count: unknown) => `${String(count)} 行が影響を受けました`,
  },
  deleteCommitMsg: {
    "de": (count: unknown) => `${String(count)} Datenzeilen löschen`,
    "en": (count: unknown) => `Delete ${String(count)} rows of data`,
    "fr-FR": (count: unknown) => `Supprimer ${String(count)} lignes de données`,
    "zh-CN": (count: unknown) => `删除 ${String(count)} 行数据`,
    "ja": (count: unknown) => `${String(count)} 行のデータを削除`,
  },
  updateCommitMsg: {
    "de": (count: unknown) => `${String(count)} Datenzeilen aktualisieren`,
    "en": (count: unknown) => `Update ${String(count)} rows of data`,
    "fr-FR": (count: unknown) => `Mettre à jour ${String(count)} lignes de données`,
    "zh-CN": (count: unknown) => `更新 ${String(count)} 行数据`,
    "ja": (count: unknown) => `${String(count)} 行のデータを更新`,
  },
} as const;
