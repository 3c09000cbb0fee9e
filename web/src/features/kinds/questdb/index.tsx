// What the pages know of QuestDB: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as columnStatements from "../rows/column-statements";
import * as schemaTableStatements from "../rows/schema-table-statements";
import * as formDefaults from "../rows/connection-options";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as editorStatements from "../rows/struct-statements";
import * as structureRows from "../rows/structure-dialects";

export default {
  kind: "QuestDB",
  icon: "QD",
  form: {
    traits: formTraits.traits(null, false, true),
    defaults: () => ({ protocol: "pgwire", host: null, port: null, user: "", password: "", readonly: false, tls: formDefaults.pgTls(), proxy: null }),
    rows: ({ rows, c, t, secret, text, hostPort, Row, SelectField }) => {
      rows.push(
        <Row key="protocol" label={t("protocol")}><SelectField label={t("protocol")} value="pgwire" options={[{ value: "pgwire", label: "PGWire" }]} onChange={() => undefined} disabled /></Row>,
        hostPort(c), text(c, t("user"), ["user"]), secret(c, t("password"), ["password"]));
    },
  },
  url: {
    schemes: ["questdb"],
    write: ({ server, credentials }) => {
      server("null");
      credentials();
    },
    read: ({ hostPort, o, u, pw }) => {
      hostPort();
      o.user = u.username;
      o.password = pw;
    },
  },
  sql: {
    dialect: {
      ...dialectRows.base,
      bytes: "0x",
      schemaInEntry: false,
      features: dialectRows.features(false, false, false, false, false),
      deleteTableTypes: dialectRows.TRUNCATE_DROP,
      paging: "questdb",
    },
    words: wordLists.words(["common-keywords"], [], ["questdb-types"]),
    tokenizer: "pgsql",
    assistantName: "QuestDB",
    structure: { ...structureRows.none, renameTable: "rename-table" },
    catalog: {
      databases: null,
      schemas: catalogStatements.none,
      tables: { from: "named", key: "main", sql: "SELECT table_name, CASE WHEN matView THEN 'view' ELSE 'table' END FROM tables() ORDER BY table_name;" },
      columns: columnStatements.rows(columnStatements.questdb),
      schemaTables: schemaTableStatements.rows(() => schemaTableStatements.QUESTDB),
      columnSample: "distinct-limit",
      foreignKeys: null,
      reverseForeignKeys: null,
      schemaForeignKeys: null,
      tableIndexes: null,
      schemaIndexes: null,
      functions: null,
      triggers: null,
    },
    editor: {
      structure: editorStatements.rows(editorStatements.QUESTDB),
      functions: editorStatements.fromConnection("SELECT DISTINCT name FROM functions() WHERE name ~ '^[a-z]';"),
      keywords: "SELECT upper(keyword) FROM keywords();",
      dataTypes: null,
    },
  },
} satisfies KindModule<"QuestDB">;
