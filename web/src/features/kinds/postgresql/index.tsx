// What the pages know of PostgreSQL: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as columnStatements from "../rows/column-statements";
import * as indexStatements from "../rows/index-statements";
import * as keyStatements from "../rows/key-statements";
import * as routineStatements from "../rows/routine-statements";
import * as schemaTableStatements from "../rows/schema-table-statements";
import * as formDefaults from "../rows/connection-options";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as editorStatements from "../rows/struct-statements";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "PostgreSQL",
  icon: "PG",
  form: {
    traits: formTraits.traits(null, false, true, { initialExample: formTraits.POSTGRES_SETTINGS }),
    defaults: () => ({ host: null, port: null, user: "", password: "", database: "", readonly: false, initial: null, tls: formDefaults.pgTls(), proxy: null }),
    rows: ({ rows, c, t, secret, text, hostPort }) => {
      rows.push(hostPort(c), text(c, t("user"), ["user"]), secret(c, t("password"), ["password"]), text(c, t("database"), ["database"]));
    },
  },
  url: {
    schemes: ["postgresql", "postgres"],
    write: ({ out, server, credentials, o }) => {
      server("null");
      credentials();
      out.path = urlValues.str(o.database);
    },
    read: ({ hostPort, o, u, pw, path1 }) => {
      hostPort();
      o.user = u.username;
      o.password = pw;
      o.database = path1;
    },
  },
  sql: {
    dialect: dialectRows.postgres,
    words: wordLists.postgres,
    tokenizer: "pgsql",
    assistantName: "PostgreSQL",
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
} satisfies KindModule<"PostgreSQL">;
