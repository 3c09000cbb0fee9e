// What the pages know of ClickHouse: read through the collected kind modules, never by name.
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
  kind: "ClickHouse",
  icon: "CH",
  form: {
    traits: formTraits.traits(null, false, true, { hostNullable: false }),
    defaults: () => ({ protocol: "http", host: "", port: null, user: "", password: "", database: "", readonly: false, proxy: null }),
    rows: ({ rows, c, t, secret, text, hostPort, protocolSwitch }) => {
      rows.push(protocolSwitch(c), hostPort(c), text(c, t("user"), ["user"], { placeholder: "default" }),
        secret(c, t("password"), ["password"]), text(c, t("database"), ["database"], { placeholder: "default" }));
    },
  },
  url: {
    schemes: ["clickhouse"],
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
    dialect: dialectRows.clickhouse,
    words: wordLists.words(["clickhouse-keywords"], [], ["clickhouse-types"]),
    tokenizer: "pgsql",
    assistantName: "ClickHouse",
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
} satisfies KindModule<"ClickHouse">;
