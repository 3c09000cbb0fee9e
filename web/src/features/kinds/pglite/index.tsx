// What the pages know of PGlite: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../../catalog/catalog-statements";
import * as columnStatements from "../../catalog/column-statements";
import * as indexStatements from "../../catalog/index-statements";
import * as keyStatements from "../../catalog/key-statements";
import * as routineStatements from "../../catalog/routine-statements";
import * as schemaTableStatements from "../../catalog/schema-table-statements";
import * as formTraits from "../../connection-forms/kind-traits";
import * as dialectRows from "../../dialect/dialect-rows";
import * as wordLists from "../../dialect/words/stored-words";
import * as editorStatements from "../../sql-editor/struct-statements";
import * as structureRows from "../../structure-statements/structure-dialects";
import * as urlValues from "../../connection-urls/url-rules";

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
