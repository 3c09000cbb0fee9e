// What the pages know of Cloudflare D1: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../../catalog/catalog-statements";
import * as columnStatements from "../../catalog/column-statements";
import * as indexStatements from "../../catalog/index-statements";
import * as keyStatements from "../../catalog/key-statements";
import * as routineStatements from "../../catalog/routine-statements";
import * as formTraits from "../../connection-forms/kind-traits";
import * as dialectRows from "../../dialect/dialect-rows";
import * as wordLists from "../../dialect/words/stored-words";
import * as structureRows from "../../structure-statements/structure-dialects";

export default {
  kind: "Cloudflare D1",
  icon: "D1",
  form: {
    traits: formTraits.traits(null, false, false),
    defaults: () => ({ account_id: "", database_id: "", api_token: "", api_origin: null, readonly: false }),
  },
  sql: {
    dialect: dialectRows.sqlite,
    words: wordLists.words(["common-keywords", "sqlite-keywords"], ["d1-functions"], ["sqlite-types"]),
    tokenizer: "sql",
    assistantName: "Cloudflare D1(SQLite compatible)",
    structure: structureRows.sqlite,
    catalog: {
      databases: null,
      schemas: catalogStatements.none,
      tables: catalogStatements.SQLITE_TABLES,
      columns: columnStatements.rows(columnStatements.sqlite),
      schemaTables: { from: "d1" },
      columnSample: "distinct-limit",
      foreignKeys: keyStatements.sqliteForeignKeys,
      reverseForeignKeys: null,
      schemaForeignKeys: { from: "per-table" },
      tableIndexes: indexStatements.sqliteTable,
      schemaIndexes: null,
      functions: null,
      triggers: routineStatements.sqliteTriggers,
    },
    editor: {
      structure: { from: "d1" },
      functions: null,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"Cloudflare D1">;
