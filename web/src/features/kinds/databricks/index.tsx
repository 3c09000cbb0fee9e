// What the pages know of Databricks: read through the collected kind modules, never by name.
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
  kind: "Databricks",
  icon: "DK",
  form: {
    traits: formTraits.traits("beta", false, true, { hostNullable: false, certTrustOption: "allow_invalid_certs" }),
    defaults: () => ({ protocol: "https", host: "", port: null, http_path: "", auth: { type: "token", options: { token: "" } }, catalog: null, schema: null, allow_invalid_certs: false, readonly: false, proxy: null }),
    rows: ({ rows, c, ft, secret, text, hostPort, protocolSwitch }) => {
      rows.push(protocolSwitch(c), hostPort(c), text(c, ft("httpPath"), ["http_path"], { placeholder: "/sql/1.0/warehouses/..." }),
        secret(c, ft("token"), ["auth", "options", "token"]), text(c, ft("catalog"), ["catalog"], { nullable: true }),
        text(c, ft("schema"), ["schema"], { nullable: true }));
    },
  },
  url: {
    schemes: ["databricks"],
    write: ({ out, server, o, q, authOptions }) => {
      server("empty");
      out.path = urlValues.str(o.http_path);
      q.protocol = urlValues.str(o.protocol);
      q.token = urlValues.str(authOptions.token);
      if (urlValues.isSet(o.catalog)) q.catalog = urlValues.str(o.catalog);
      if (urlValues.isSet(o.schema)) q.schema = urlValues.str(o.schema);
    },
    read: ({ o, u, q, protocol }) => {
      o.host = u.host ?? "";
      o.port = u.port;
      o.http_path = u.path;
      o.auth = { type: "token", options: { token: q.token ?? "" } };
      o.catalog = q.catalog ?? null;
      o.schema = q.schema ?? null;
      o.protocol = protocol;
    },
  },
  sql: {
    dialect: {
      ...dialectRows.base,
      identifier: "backtick",
      text: "backslash-quote",
      capabilities: dialectRows.caps("ynnynnnn"),
      defaultSchema: dialectRows.optionWhenAbsent("schema", "default"),
      emptyInsert: "values-default",
    },
    words: wordLists.words(["common-keywords", "databricks-keywords"], [], ["databricks-types"]),
    tokenizer: "databricks",
    assistantName: "Databricks",
    structure: { ...structureRows.none, createDatabase: true, schemaAs: "SCHEMA", duplicateTable: structureRows.copy(structureRows.asSelect, structureRows.like) },
    catalog: {
      databases: "SELECT current_catalog(), catalog_name FROM system.information_schema.catalogs ORDER BY catalog_name;",
      schemas: catalogStatements.rows(catalogStatements.CATALOG_SCHEMAS),
      tables: catalogStatements.joined(`
SELECT
    c.schema_name,
    t.table_name,
    CASE WHEN t.table_type = 'VIEW' THEN 'view' ELSE 'table' END AS table_type
FROM
    INFORMATION_SCHEMA.SCHEMATA AS c
    LEFT JOIN INFORMATION_SCHEMA.TABLES AS t
    ON
        t.table_catalog = c.catalog_name AND
        t.table_schema  = c.schema_name
WHERE c.catalog_name = current_catalog()
ORDER BY c.schema_name, t.table_name;`),
      columns: columnStatements.rows(columnStatements.databricks),
      schemaTables: schemaTableStatements.rows(schemaTableStatements.databricks),
      columnSample: "distinct-limit",
      foreignKeys: keyStatements.databricksForeignKeys,
      reverseForeignKeys: (q, schema, table) =>
        `SELECT kcu.table_schema, kcu.table_name, kcu.column_name, ccu.column_name ${keyStatements.DATABRICKS_KEY_JOIN} WHERE ccu.table_catalog = current_catalog() AND ccu.table_schema = ${q.value(schema)} AND ccu.table_name = ${q.value(table)};`,
      schemaForeignKeys: keyStatements.rows((q, schema) =>
        `SELECT kcu.table_name, kcu.column_name, ccu.table_name, ccu.column_name ${keyStatements.DATABRICKS_KEY_JOIN} WHERE kcu.table_catalog = current_catalog() AND kcu.table_schema = ${q.value(schema)};`),
      tableIndexes: null,
      schemaIndexes: null,
      functions: null,
      triggers: null,
    },
    editor: {
      structure: editorStatements.rows(editorStatements.INFORMATION_SCHEMA),
      functions: editorStatements.fromConnection("SHOW FUNCTIONS LIKE '[a-z]*';"),
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"Databricks">;
