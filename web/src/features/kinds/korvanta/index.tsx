// What the pages know of Korvanta: read through the collected kind modules, never by name.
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

const KORVANTA_DOCS = "https://korvanta.dev/docs/server";

export default {
  kind: "Korvanta",
  icon: "KV",
  form: {
    traits: formTraits.traits("beta", true, true, { initialExample: formTraits.LIBSQL_PRAGMAS }),
    defaults: () => ({ host: null, port: null, path: "", password: "", readonly: false, initial: null, proxy: null }),
    rows: ({ rows, c, t, ft, secret, text, hostPort, openUrl, Row, Note }) => {
      rows.push(hostPort(c), secret(c, t("password"), ["password"]), text(c, t("database"), ["path"], { placeholder: "/home/user/db.sqlite" }),
        c.o.proxy ? null : <Row key="direct" label=""><Note warning>{ft("korvantaDirectNote")}</Note></Row>,
        <Row key="doc" label="">
          <a href={KORVANTA_DOCS} className="form-link" onClick={(e) => { e.preventDefault(); void openUrl(KORVANTA_DOCS); }}>Korvanta {t("doc")}</a>
        </Row>);
    },
  },
  url: {
    schemes: ["korvanta"],
    write: ({ out, server, o }) => {
      server("null");
      out.password = urlValues.str(o.password);
      out.path = urlValues.str(o.path);
    },
    read: ({ hostPort, o, u, pw }) => {
      hostPort();
      o.path = u.path;
      o.password = pw;
    },
  },
  sql: {
    dialect: dialectRows.sqlite,
    words: wordLists.sqlite,
    tokenizer: "sql",
    assistantName: "SQLite",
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
} satisfies KindModule<"Korvanta">;
