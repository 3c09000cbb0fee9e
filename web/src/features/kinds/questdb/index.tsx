// What the pages know of QuestDB: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../../catalog/catalog-statements";
import * as columnStatements from "../../catalog/column-statements";
import * as schemaTableStatements from "../../catalog/schema-table-statements";
import * as formDefaults from "../../connection-forms/defaults";
import * as formTraits from "../../connection-forms/kind-traits";
import * as dialectRows from "../../dialect/dialect-rows";
import * as wordLists from "../../dialect/words/stored-words";
import * as editorStatements from "../../sql-editor/struct-statements";
import * as structureRows from "../../structure-statements/structure-dialects";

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
