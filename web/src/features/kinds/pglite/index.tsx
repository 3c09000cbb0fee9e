// What the pages know of PGlite: read through the collected kind modules, never by name.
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
  kind: "PGlite",
  icon: "PL",
  form: {
    traits: formTraits.traits("dev", false, false, { initialExample: formTraits.POSTGRES_SETTINGS }),
    defaults: () => ({ path: "", readonly: false, initial: null }),
    rows: ({ rows, c, t, path }) => {
      rows.push(path(c, { label: t("path"), directory: true, placeholder: "/data/dir" }));
    },
  },
  url: {
    schemes: ["pglite"],
    write: ({ out, o }) => {
      out.path = urlValues.str(o.path);
    },
    read: ({ o, u }) => {
      o.path = u.path;
    },
  },
  sql: {
    dialect: { ...dialectRows.postgres, capabilities: dialectRows.caps("yyynyyyy") },
    words: wordLists.postgres,
    tokenizer: "pgsql",
    assistantName: "PostgreSQL(PGlite)",
    structure: structureRows.postgres,
    catalog: {
      databases: catalogStatements.PG_DATABASES,
      schemas: catalogStatements.rows(catalogStatements.PG_SCHEMAS),
      tables: catalogStatements.joined(catalogStatements.JOINED_TABLES),
      columns: columnStatements.rows(columnStatements.postgres),
      schemaTables: schemaTableStatements.rows(schemaTableStatements.postgres),
      columnSample: "distinct-limit",
      foreignKeys: keyStatements.pgForeignKeys,
      reverseForeignKeys: keyStatements.pgReverseForeignKeys,
      schemaForeignKeys: keyStatements.rows(keyStatements.pgSchemaForeignKeys),
      tableIndexes: indexStatements.pgTable,
      schemaIndexes: indexStatements.pgSchema,
      functions: routineStatements.pgFunctions,
      triggers: routineStatements.pgTriggers,
    },
    editor: {
      structure: editorStatements.rows(editorStatements.POSTGRES),
      functions: editorStatements.POSTGRES_FUNCTIONS,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"PGlite">;
