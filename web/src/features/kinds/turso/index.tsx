// What the pages know of Turso: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as columnStatements from "../rows/column-statements";
import * as indexStatements from "../rows/index-statements";
import * as keyStatements from "../rows/key-statements";
import * as routineStatements from "../rows/routine-statements";
import * as schemaTableStatements from "../rows/schema-table-statements";
import * as formDefaults from "../rows/connection-options";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as editorStatements from "../rows/struct-statements";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";
import type { Options, TursoType } from "../rows/connection-options";

export default {
  kind: "Turso",
  icon: "TU",
  form: {
    traits: formTraits.traits("by-turso-type", false, false, { initialExample: formTraits.LIBSQL_PRAGMAS }),
    defaults: () => ({ database: formDefaults.tursoDatabase("remote"), readonly: false, initial: null }),
    rows: ({ rows, c, t, ft, path, secret, text, Row, SelectField }) => {
      const type = (c.get(["database", "type"]) as TursoType) ?? "remote";
      rows.push(
        <Row key="type" label={t("type")}>
          <SelectField<TursoType> label={t("type")} value={type} onChange={(v) => c.set(["database"], formDefaults.tursoDatabase(v))}
            options={[{ value: "libsql", label: "libSQL" }, { value: "turso", label: "Turso" }, { value: "remote", label: t("tursoRemote") }]} />
        </Row>);
      if (type === "libsql") rows.push(path(c, { at: ["database", "options", "path"] }));
      if (type === "turso") {
        const encryption = c.get(["database", "options", "encryption"]) as Options | null;
        const cipher = encryption ? String(encryption.cipher) : "";
        rows.push(
          <Row key="cipher" label={ft("cipher")}>
            <SelectField label={ft("cipher")} value={cipher} options={[{ value: "", label: ft("none") }, ...formDefaults.TURSO_CIPHERS.map((v) => ({ value: v, label: v }))]}
              onChange={(v) => c.set(["database", "options", "encryption"], v === "" ? null : { cipher: v, key: encryption ? encryption.key : "" })} />
          </Row>);
        if (encryption) rows.push(secret(c, t("key"), ["database", "options", "encryption", "key"]));
        rows.push(path(c, { at: ["database", "options", "path"] }));
      }
      if (type === "remote") {
        rows.push(text(c, ft("url"), ["database", "options", "url"], { placeholder: "libsql://..." }), secret(c, ft("token"), ["database", "options", "token"]));
      }
    },
  },
  url: {
    schemes: ["turso", "libsql"],
    write: ({ out, o, q }) => {
      const db = (o.database ?? {}) as Options;
      const dbo = (db.options ?? {}) as Options;
      const type = urlValues.str(db.type);
      q.type = type;
      if (type === "libsql" || type === "turso") out.path = urlValues.str(dbo.path);
      if (type === "turso" && dbo.encryption) {
        const e = dbo.encryption as Options;
        q.cipher = urlValues.str(e.cipher);
        q.key = urlValues.str(e.key);
      }
      if (type === "remote") { q.url = urlValues.str(dbo.url); q.token = urlValues.str(dbo.token); }
    },
    read: ({ q, o, u }) => {
      const type = q.type;
      if (type === "local" || type === "libsql") o.database = { type: "libsql", options: { path: u.path } };
      else if (type === "turso") {
        const cipher = q.cipher ?? "";
        const key = q.key ?? "";
        o.database = { type: "turso", options: { path: u.path, encryption: cipher !== "" || key !== "" ? { cipher, key } : null } };
      } else if (type === "remote") o.database = { type: "remote", options: { url: q.url ?? "", token: q.token ?? "" } };
      else o.database = formDefaults.tursoDatabase("remote");
    },
  },
  sql: {
    dialect: dialectRows.sqlite,
    words: wordLists.words(["common-keywords", "sqlite-keywords", "turso-keywords"], [], ["sqlite-types"]),
    tokenizer: "sql",
    assistantName: "Turso/libSQL(SQLite compatible)",
    structure: structureRows.sqlite,
    catalog: {
      databases: null,
      schemas: catalogStatements.none,
      tables: catalogStatements.SQLITE_TABLES,
      columns: columnStatements.rows(columnStatements.sqlite),
      schemaTables: schemaTableStatements.sqlite,
      columnSample: "distinct-limit",
      foreignKeys: keyStatements.sqliteForeignKeys,
      reverseForeignKeys: keyStatements.sqliteReverse,
      schemaForeignKeys: keyStatements.sqliteSchemaForeignKeys,
      tableIndexes: indexStatements.sqliteTable,
      schemaIndexes: indexStatements.sqliteSchema,
      functions: null,
      triggers: routineStatements.sqliteTriggers,
    },
    editor: {
      structure: editorStatements.rows(editorStatements.SQLITE),
      functions: editorStatements.SQLITE_FUNCTIONS,
      keywords: null,
      dataTypes: editorStatements.tursoTypes,
    },
  },
} satisfies KindModule<"Turso">;
