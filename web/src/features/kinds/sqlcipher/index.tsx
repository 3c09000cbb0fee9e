// What the pages know of SQLCipher: read through the collected kind modules, never by name.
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
  kind: "SQLCipher",
  icon: "SC",
  form: {
    traits: formTraits.traits(null, true, false, { initialExample: formTraits.SQLITE_PRAGMAS }),
    defaults: () => ({ path: "", readonly: false, key: "", initial: null }),
    rows: ({ rows, c, t, path, secret }) => {
      rows.push(path(c), secret(c, t("key"), ["key"]));
    },
  },
  url: {
    schemes: ["sqlcipher"],
    write: ({ out, o, q }) => {
      out.path = urlValues.str(o.path);
      q.key = urlValues.str(o.key);
    },
    read: ({ o, u, q }) => {
      o.path = u.path;
      o.key = q.key ?? "";
    },
  },
  sql: {
    dialect: dialectRows.sqlite,
    words: wordLists.sqlite,
    tokenizer: "sql",
    assistantName: "SQLCipher(SQLite compatible)",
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
} satisfies KindModule<"SQLCipher">;
