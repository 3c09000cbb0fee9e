// What the pages know of chDB: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as columnStatements from "../rows/column-statements";
import * as schemaTableStatements from "../rows/schema-table-statements";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as editorStatements from "../rows/struct-statements";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "chDB",
  icon: "cD",
  form: {
    traits: formTraits.traits("dev", false, false, { initialExample: "SET max_execution_time = 10;" }),
    defaults: () => ({ path: "", database: "", readonly: false, initial: null }),
    rows: ({ rows, c, t, path, text }) => {
      rows.push(path(c, { label: t("path"), directory: true }), text(c, t("database"), ["database"], { placeholder: "default" }));
    },
  },
  url: {
    schemes: ["chdb"],
    write: ({ out, o, q }) => {
      out.path = urlValues.str(o.path);
      if (urlValues.str(o.database) !== "") q.database = urlValues.str(o.database);
    },
    read: ({ o, u, q }) => {
      o.path = u.path;
      o.database = q.database ?? "";
    },
  },
  sql: {
    dialect: dialectRows.clickhouse,
    words: wordLists.words(["clickhouse-keywords"], [], ["clickhouse-types"]),
    tokenizer: "pgsql",
    assistantName: "ClickHouse(chDB)",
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
} satisfies KindModule<"chDB">;
