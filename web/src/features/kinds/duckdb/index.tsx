// What the pages know of DuckDB: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as columnStatements from "../rows/column-statements";
import * as keyStatements from "../rows/key-statements";
import * as schemaTableStatements from "../rows/schema-table-statements";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as editorStatements from "../rows/struct-statements";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "DuckDB",
  icon: "DU",
  form: {
    traits: formTraits.traits(null, true, false, { initialExample: "INSTALL ulid FROM community;\nLOAD ulid;\n\nSET threads = 4;" }),
    defaults: () => ({ path: "", readonly: false, initial: null }),
    rows: ({ rows, c, path }) => {
      rows.push(path(c));
    },
  },
  url: {
    schemes: ["duckdb"],
    write: ({ out, o }) => {
      out.path = urlValues.str(o.path);
    },
    read: ({ o, u }) => {
      o.path = u.path;
    },
  },
  sql: {
    dialect: {
      ...dialectRows.base,
      bytes: "from_hex",
      capabilities: dialectRows.caps("ynynyynn"),
    },
    words: wordLists.words(["common-keywords"]),
    tokenizer: "sql",
    assistantName: "DuckDB",
    structure: { ...structureRows.none, schemaAs: "SCHEMA", duplicateTable: structureRows.copy(structureRows.asTable, structureRows.asSelectNone), dropIndex: "drop-schema-index" },
    catalog: {
      databases: null,
      schemas: catalogStatements.rows(catalogStatements.CATALOG_SCHEMAS),
      tables: catalogStatements.joined(`
SELECT
    s.schema_name,
    t.table_name,
    IF(t.table_type = 'VIEW', 'view', 'table')
FROM
    INFORMATION_SCHEMA.SCHEMATA as s
    LEFT JOIN INFORMATION_SCHEMA.TABLES as t ON
        t.table_catalog = current_catalog() AND
        t.table_schema = s.schema_name
WHERE
    s.catalog_name = current_catalog()
ORDER BY 
    s.schema_name, t.table_name;`),
      columns: columnStatements.rows(columnStatements.duckdb),
      schemaTables: schemaTableStatements.rows(schemaTableStatements.duckdb),
      columnSample: "distinct-limit",
      foreignKeys: keyStatements.duckdbForeignKeys,
      reverseForeignKeys: (q, schema, table) =>
        `${keyStatements.DUCKDB_KEY_TEXT}\nSELECT table_schema, table_name, column_name, referenced_column_name FROM foreign_keys WHERE referenced_table_schema = ${q.value(schema)} AND referenced_table_name = ${q.value(table)};`,
      schemaForeignKeys: keyStatements.rows((q, schema) =>
        `${keyStatements.DUCKDB_KEY_TEXT}\nSELECT table_name, column_name, referenced_table_name, referenced_column_name FROM foreign_keys WHERE referenced_table_schema = ${q.value(schema)} AND table_schema = ${q.value(schema)};`),
      tableIndexes: null,
      schemaIndexes: null,
      functions: null,
      triggers: null,
    },
    editor: {
      structure: editorStatements.rows(editorStatements.DUCKDB),
      functions: editorStatements.fromConnection("SELECT DISTINCT function_name FROM duckdb_functions() WHERE regexp_matches(function_name, '^[a-z0-9]');"),
      keywords: "SELECT UPPER(keyword_name) from duckdb_keywords();",
      dataTypes: editorStatements.duckdbTypes,
    },
  },
} satisfies KindModule<"DuckDB">;
