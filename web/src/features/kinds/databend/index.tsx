// What the pages know of Databend: read through the collected kind modules, never by name.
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
  kind: "Databend",
  icon: "DB",
  form: {
    traits: formTraits.traits("beta", false, true, { hostNullable: false }),
    defaults: () => ({ protocol: "http", host: "", port: null, user: "", password: "", database: "", readonly: false, proxy: null }),
    rows: ({ rows, c, t, secret, text, hostPort, protocolSwitch }) => {
      rows.push(protocolSwitch(c), hostPort(c), text(c, t("user"), ["user"], { placeholder: "root" }),
        secret(c, t("password"), ["password"]), text(c, t("database"), ["database"], { placeholder: "default" }));
    },
  },
  url: {
    schemes: ["databend"],
    write: ({ out, server, credentials, o, q }) => {
      server("empty");
      credentials();
      out.path = urlValues.str(o.database);
      q.protocol = urlValues.str(o.protocol);
    },
    read: ({ o, u, pw, path1, protocol }) => {
      o.host = u.host ?? "";
      o.port = u.port;
      o.user = u.username;
      o.password = pw;
      o.database = path1;
      o.protocol = protocol;
    },
  },
  sql: {
    dialect: {
      ...dialectRows.base,
      text: "backslash",
      bytes: "from_hex",
      capabilities: dialectRows.caps("yynynnnn"),
      defaultSchema: dialectRows.option("database", "default"),
    },
    words: wordLists.words(["common-keywords", "databend-keywords"], [], ["databend-types"]),
    tokenizer: "pgsql",
    assistantName: "Databend",
    structure: { ...structureRows.none, createDatabase: true, schemaAs: "DATABASE", renameSchema: "alter-database", duplicateTable: structureRows.copy(structureRows.asSelect, structureRows.like) },
    catalog: {
      databases: catalogStatements.SCHEMATA_DATABASES,
      schemas: catalogStatements.rows(catalogStatements.SCHEMATA_DATABASES),
      tables: catalogStatements.joined(catalogStatements.JOINED_TABLES),
      columns: columnStatements.rows(columnStatements.noKeys("default")),
      schemaTables: schemaTableStatements.rows(schemaTableStatements.noKeys("default")),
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
      structure: editorStatements.rows(editorStatements.INFORMATION_SCHEMA),
      functions: editorStatements.fromConnection(`
SELECT DISTINCT name FROM system.functions
UNION SELECT DISTINCT name FROM system.table_functions
UNION SELECT DISTINCT name FROM system.user_functions;`),
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"Databend">;
