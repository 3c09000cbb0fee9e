// What the pages know of Rqlite: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as columnStatements from "../rows/column-statements";
import * as indexStatements from "../rows/index-statements";
import * as keyStatements from "../rows/key-statements";
import * as routineStatements from "../rows/routine-statements";
import * as schemaTableStatements from "../rows/schema-table-statements";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as editorStatements from "../rows/struct-statements";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "Rqlite",
  icon: "RQ",
  form: {
    traits: formTraits.traits(null, false, true, { certTrustOption: "allow_invalid_certs" }),
    defaults: () => ({ https: false, host: null, port: null, user: null, password: null, allow_invalid_certs: false, readonly: false, proxy: null }),
    rows: ({ rows, c, t, secret, text, hostPort, Row, Switch }) => {
      rows.push(
        <Row key="protocol" label={t("protocol")}>
          <Switch label={t("protocol")} first="HTTPS" second="HTTP" value={c.o.https === true} onChange={(v) => c.set(["https"], v)} />
        </Row>,
        hostPort(c), text(c, t("user"), ["user"], { nullable: true }), secret(c, t("password"), ["password"], true));
    },
  },
  url: {
    schemes: ["rqlite"],
    write: ({ out, server, o, q }) => {
      server("null");
      if (urlValues.isSet(o.user)) out.username = urlValues.str(o.user);
      if (urlValues.isSet(o.password)) out.password = urlValues.str(o.password);
      q.protocol = o.https === true ? "https" : "http";
    },
    read: ({ hostPort, o, u, q }) => {
      hostPort();
      o.user = u.username === "" ? null : u.username;
      o.password = u.password;
      o.https = q.protocol === "https";
    },
  },
  sql: {
    dialect: dialectRows.sqlite,
    words: wordLists.sqlite,
    tokenizer: "sql",
    assistantName: "rqlite(SQLite compatible)",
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
      dataTypes: null,
    },
  },
} satisfies KindModule<"Rqlite">;
