// What the pages know of ClickHouse: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../../catalog/catalog-statements";
import * as columnStatements from "../../catalog/column-statements";
import * as schemaTableStatements from "../../catalog/schema-table-statements";
import * as formTraits from "../../connection-forms/kind-traits";
import * as dialectRows from "../../dialect/dialect-rows";
import * as wordLists from "../../dialect/words/stored-words";
import * as editorStatements from "../../sql-editor/struct-statements";
import * as structureRows from "../../structure-statements/structure-dialects";

export default {
  kind: "ClickHouse",
  icon: "CH",
  form: {
    traits: formTraits.traits(null, false, true, { hostNullable: false }),
    defaults: () => ({ protocol: "http", host: "", port: null, user: "", password: "", database: "", readonly: false, proxy: null }),
  },
  sql: {
    dialect: dialectRows.clickhouse,
    words: wordLists.words(["clickhouse-keywords"], [], ["clickhouse-types"]),
    tokenizer: "pgsql",
    assistantName: "ClickHouse",
    structure: structureRows.clickhouse,
    catalog: {
      databases: catalogStatements.SCHEMATA_DATABASES,
      schemas: catalogStatements.rows(catalogStatements.SCHEMATA_DATABASES),
      tables: catalogStatements.joined(catalogStatements.CLICKHOUSE_TABLES),
      columns: columnStatements.rows(columnStatements.clickhouse),
      schemaTables: schemaTableStatements.rows(schemaTableStatements.clickhouse),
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
      structure: editorStatements.rows(editorStatements.CLICKHOUSE),
      functions: editorStatements.CLICKHOUSE_FUNCTIONS,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"ClickHouse">;
