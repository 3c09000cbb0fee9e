// What the pages know of MSSQL: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as catalogStatements from "../rows/catalog-statements";
import * as columnStatements from "../rows/column-statements";
import * as indexStatements from "../rows/index-statements";
import * as keyStatements from "../rows/key-statements";
import * as schemaTableStatements from "../rows/schema-table-statements";
import * as formDefaults from "../rows/connection-options";
import * as formTraits from "../rows/form-traits";
import * as dialectRows from "../rows/dialect-rows";
import * as wordLists from "../rows/words/stored-words";
import * as editorStatements from "../rows/struct-statements";
import * as structureRows from "../rows/structure-dialects";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "MSSQL",
  icon: "SS",
  form: {
    traits: formTraits.traits(null, false, false, { certTrustOption: "trust_server_certificate", initialExample: "SET TIMEZONE 'Central Standard Time';" }),
    defaults: () => ({ host: null, port: null, auth: formDefaults.mssqlAuth("sqlserver"), database: "", readonly: false, initial: null }),
    rows: ({ rows, c, t, secret, text, hostPort, Row, SelectField }) => {
      const type = c.get(["auth", "type"]) === "integrated" ? "integrated" : "sqlserver";
      rows.push(hostPort(c),
        <Row key="auth" label={t("auth")}>
          <SelectField label={t("auth")} value={type} options={[{ value: "sqlserver", label: "SQL Server" }, { value: "integrated", label: t("sqlserverLogged") }]}
            onChange={(v) => c.set(["auth"], formDefaults.mssqlAuth(v))} />
        </Row>);
      if (type === "sqlserver") rows.push(text(c, t("user"), ["auth", "options", "user"]), secret(c, t("password"), ["auth", "options", "password"]));
      rows.push(text(c, t("database"), ["database"]));
    },
  },
  url: {
    schemes: ["sqlserver", "mssql", "microsoftsqlserver"],
    write: ({ out, server, o, q, auth, authOptions }) => {
      server("null");
      out.path = urlValues.str(o.database);
      q.auth = urlValues.str(auth.type);
      if (auth.type === "sqlserver") { out.username = urlValues.str(authOptions.user); out.password = urlValues.textOrNull(authOptions.password); }
    },
    read: ({ hostPort, o, path1, q, u, pw }) => {
      hostPort();
      o.database = path1;
      if (q.auth === "sqlserver") o.auth = { type: "sqlserver", options: { user: u.username, password: pw } };
      else if (q.auth === "integrated") o.auth = formDefaults.mssqlAuth("integrated");
    },
  },
  sql: {
    dialect: {
      ...dialectRows.base,
      identifier: "bracket",
      text: "national",
      bytes: "0x",
      numericBooleans: true,
      features: dialectRows.features(true, true, true, false, true),
      capabilities: dialectRows.caps("ynnynnyn"),
      defaultSchema: dialectRows.fixed("dbo"),
      paging: "mssql",
      unsortedOrder: " ORDER BY (SELECT NULL)",
      topQuery: true,
    },
    words: wordLists.words(["common-keywords", "mssql-keywords"], ["mssql-functions"], ["mssql-types"]),
    tokenizer: "sql",
    assistantName: "Microsoft SQL Server(MSSQL)",
    structure: {
      ...structureRows.none, createDatabase: true, schemaAs: "SCHEMA",
      duplicateTable: structureRows.copy((to, from) => `SELECT * INTO ${to} FROM ${from};`, (to, from) => `SELECT * INTO ${to} FROM ${from} WHERE 0 = 1;`),
      renameTable: "sp-rename", moveTable: "transfer", columnsAsSqlServer: true, dropIndex: "drop-on-table",
    },
    catalog: {
      databases: "SELECT DB_NAME(), name FROM sys.databases ORDER BY name;",
      schemas: catalogStatements.rows("SELECT SCHEMA_NAME(), SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY SCHEMA_NAME;"),
      tables: catalogStatements.joined(catalogStatements.JOINED_TABLES),
      columns: columnStatements.rows(columnStatements.mssql),
      schemaTables: schemaTableStatements.rows(schemaTableStatements.mssql),
      columnSample: "top",
      foreignKeys: keyStatements.mssqlForeignKeys,
      reverseForeignKeys: keyStatements.mssqlReverse,
      schemaForeignKeys: keyStatements.rows(keyStatements.mssqlSchemaForeignKeys),
      tableIndexes: indexStatements.mssqlTable,
      schemaIndexes: indexStatements.mssqlSchema,
      functions: (q, schema) => `
SELECT
    ROUTINE_NAME AS function_name,
    '' AS args,
    DATA_TYPE AS return_type,
    ROUTINE_DEFINITION AS function_sql
FROM
    INFORMATION_SCHEMA.ROUTINES
WHERE
    ROUTINE_TYPE = 'FUNCTION'
    AND ROUTINE_SCHEMA = ${q.value(schema)}
ORDER BY ROUTINE_NAME;`,
      triggers: { fields: ["name", "tableName", "functionName", "timing", "enabledMode", "sql"], sql: (q, schema) => `
SELECT
    t.name AS trigger_name,
    OBJECT_NAME(t.parent_id) AS table_name,
    OBJECT_NAME(t.object_id) AS function_name,
    CASE t.is_instead_of_trigger WHEN 1 THEN 'INSTEAD OF' WHEN 0 THEN 'AFTER' ELSE 'Unknown' END AS timing,
    CASE WHEN t.is_disabled = 1 THEN 'Disabled' ELSE 'Enabled' END AS enabled,
    s.definition as sql
FROM
    sys.triggers t
    LEFT JOIN sys.objects o ON t.parent_id = o.object_id
    LEFT JOIN sys.sql_modules s ON t.object_id = s.object_id
WHERE
    t.parent_class = 1 AND 
    SCHEMA_NAME(o.schema_id) = ${q.value(schema)}
ORDER BY table_name;` },
    },
    editor: {
      structure: editorStatements.rows(editorStatements.MSSQL),
      functions: editorStatements.routines,
      keywords: null,
      dataTypes: null,
    },
  },
} satisfies KindModule<"MSSQL">;
