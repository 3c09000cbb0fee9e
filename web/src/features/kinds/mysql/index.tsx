// What the pages know of MySQL: read through the collected kind modules, never by name.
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
  kind: "MySQL",
  icon: "MY",
  form: {
    traits: formTraits.traits(null, false, true, { initialExample: formTraits.MYSQL_SETTINGS }),
    defaults: () => ({ host: null, port: null, user: "", password: null, database: null, readonly: false, initial: null, tls: formDefaults.myTls(), proxy: null }),
    rows: ({ rows, c, t, secret, text, hostPort }) => {
      rows.push(hostPort(c), text(c, t("user"), ["user"]), secret(c, t("password"), ["password"], true), text(c, t("database"), ["database"], { nullable: true }));
    },
  },
  url: {
    schemes: ["mysql"],
    write: ({ out, server, credentials, o }) => {
      server("null");
      credentials();
      if (urlValues.isSet(o.database)) out.path = urlValues.str(o.database);
    },
    read: ({ hostPort, o, u, path1 }) => {
      hostPort();
      o.user = u.username;
      o.password = u.password;
      o.database = path1 === "" ? null : path1;
    },
  },
  sql: {
    dialect: dialectRows.mysql,
    words: wordLists.words(["common-keywords", "mysql-keywords"], ["mysql-functions"], ["mysql-types"]),
    tokenizer: "mysql",
    assistantName: "MySQL",
    structure: { ...structureRows.mysql, duplicateTable: structureRows.copy(structureRows.asTable, structureRows.like) },
    catalog: {
      databases: catalogStatements.SCHEMATA_DATABASES,
      schemas: catalogStatements.rows(catalogStatements.SCHEMATA_DATABASES),
      tables: catalogStatements.joined(catalogStatements.JOINED_TABLES),
      columns: columnStatements.rows(columnStatements.mysql),
      schemaTables: schemaTableStatements.rows(schemaTableStatements.mysql),
      columnSample: "distinct-limit",
      foreignKeys: keyStatements.mysqlForeignKeys,
      reverseForeignKeys: keyStatements.mysqlReverse,
      schemaForeignKeys: keyStatements.rows(keyStatements.mysqlSchemaForeignKeys),
      tableIndexes: indexStatements.mysqlTable,
      schemaIndexes: indexStatements.mysqlSchema,
      functions: routineStatements.mysqlFunctions,
      triggers: routineStatements.mysqlTriggers,
    },
    editor: {
      structure: editorStatements.rows(editorStatements.MYSQL),
      functions: editorStatements.routines,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"MySQL">;
