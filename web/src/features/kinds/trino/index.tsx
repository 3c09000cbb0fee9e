// What the pages know of Trino: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as columnStatements from "../rows/column-statements";
import * as schemaTableStatements from "../rows/schema-table-statements";
import * as formDefaults from "../rows/connection-options";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as editorStatements from "../rows/struct-statements";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "Trino",
  icon: "TR",
  form: {
    traits: formTraits.traits("beta", false, true, { hostNullable: false, certTrustOption: "allow_invalid_certs" }),
    defaults: () => ({ protocol: "http", host: "", port: null, user: "", auth: formDefaults.httpAuth("none"), catalog: "", schema: "", allow_invalid_certs: false, readonly: false, proxy: null }),
    rows: ({ rows, c, t, ft, text, hostPort, protocolSwitch }) => {
      rows.push(protocolSwitch(c), hostPort(c), text(c, t("user"), ["user"], { placeholder: "user" }),
        text(c, ft("catalog"), ["catalog"], { placeholder: "system" }), text(c, ft("schema"), ["schema"], { placeholder: "runtime" }));
    },
  },
  url: {
    schemes: ["trino"],
    write: ({ out, server, o, q, auth, authOptions }) => {
      server("empty");
      out.username = urlValues.str(o.user);
      q.auth = urlValues.str(auth.type);
      if (auth.type === "password") out.password = urlValues.textOrNull(authOptions.password);
      if (auth.type === "jwt") q.token = urlValues.str(authOptions.token);
      q.protocol = urlValues.str(o.protocol);
      q.catalog = urlValues.str(o.catalog);
      q.schema = urlValues.str(o.schema);
    },
    read: ({ o, u, q, pw, protocol }) => {
      o.host = u.host ?? "";
      o.port = u.port;
      o.user = u.username;
      if (q.auth === "password") o.auth = { type: "password", options: { password: pw } };
      else if (q.auth === "jwt") o.auth = { type: "jwt", options: { token: q.token ?? "" } };
      else o.auth = pw !== "" ? { type: "password", options: { password: pw } } : formDefaults.httpAuth("none");
      o.catalog = q.catalog ?? "";
      o.schema = q.schema ?? "";
      o.protocol = protocol;
    },
  },
  sql: {
    dialect: dialectRows.presto,
    words: wordLists.words(["common-keywords", "trino-keywords"], [], ["trino-types"]),
    tokenizer: "sql",
    assistantName: "Trino",
    structure: structureRows.presto,
    catalog: {
      databases: "SELECT CURRENT_CATALOG, catalog_name FROM system.metadata.catalogs ORDER BY catalog_name;",
      schemas: catalogStatements.rows("SELECT CURRENT_SCHEMA, schema_name FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY schema_name;"),
      tables: catalogStatements.joined(catalogStatements.JOINED_TABLES),
      columns: columnStatements.rows(columnStatements.noKeys("column_default")),
      schemaTables: schemaTableStatements.rows(schemaTableStatements.noKeys("column_default")),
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
      functions: editorStatements.PRESTO_FUNCTIONS,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"Trino">;
