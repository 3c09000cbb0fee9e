// What the pages know of SQLite: read through the collected kind modules, never by name.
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
  kind: "SQLite",
  icon: "SL",
  form: {
    traits: formTraits.traits(null, true, false, { initialExample: formTraits.SQLITE_PRAGMAS }),
    defaults: () => ({ path: "", readonly: false, initial: null }),
    rows: ({ rows, c, path }) => {
      rows.push(path(c));
    },
  },
  url: {
    schemes: ["sqlite"],
    write: ({ out, o }) => {
      out.path = urlValues.str(o.path);
    },
    read: ({ o, u }) => {
      o.path = u.path;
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
} satisfies KindModule<"SQLite">;
