// What the pages know of Manticore Search: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as formDefaults from "../rows/connection-options";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as structureRows from "../rows/structure-dialects";

export default {
  kind: "Manticore Search",
  icon: "MS",
  form: {
    traits: formTraits.traits("dev", true, true, { initialExample: "SET wait_timeout = 28800;" }),
    defaults: () => ({ host: null, port: null, readonly: false, initial: null, tls: formDefaults.myTls(), proxy: null }),
    rows: ({ rows, c, hostPort }) => {
      rows.push(hostPort(c));
    },
  },
  url: {
    schemes: ["manticoresearch", "manticore"],
    write: ({ server }) => {
      server("null");
    },
    read: ({ hostPort }) => {
      hostPort();
    },
  },
  sql: {
    dialect: {
      ...dialectRows.mysql,
      schemaInEntry: false,
      features: dialectRows.features(false, true, false, false, false),
      capabilities: dialectRows.caps("nnnnnnnn"),
      defaultSchema: dialectRows.fixed("Manticore"),
    },
    words: wordLists.words(["common-keywords", "manticore-keywords"], ["manticore-functions"], ["manticore-types"]),
    tokenizer: "mysql",
    assistantName: "Manticore Search",
    structure: { ...structureRows.none, duplicateTable: structureRows.copy((to, from) => `CREATE TABLE ${to} LIKE ${from} WITH DATA;`, structureRows.like) },
    catalog: {
      databases: null,
      schemas: catalogStatements.none,
      tables: { from: "listed", key: "Manticore", sql: "SHOW TABLES" },
      columns: { from: "describe", sql: (q, _schema, table) => `DESCRIBE ${q.id(table)};`, notNullCell: false },
      schemaTables: { from: "manticore" },
      columnSample: "limit",
      foreignKeys: null,
      reverseForeignKeys: null,
      schemaForeignKeys: null,
      tableIndexes: null,
      schemaIndexes: null,
      functions: null,
      triggers: null,
    },
    editor: {
      structure: { from: "manticore" },
      functions: null,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"Manticore Search">;
