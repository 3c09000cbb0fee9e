// The statements of the function, extension and trigger managers that the
// kind modules pick. Kinds that name none do not have the operation.
import type { SqlQuoting } from "./values";
import { postgresStatementKinds } from "../families";

export type SchemaBuild = (q: SqlQuoting, schema: string) => string;

/** Rows (name, arguments, return type, body). */
export const pgFunctions: SchemaBuild = (q, schema) => `
SELECT
    p.proname AS function_name,
    pg_get_function_arguments(p.oid) AS args,
    t.typname AS return_type,
    p.prosrc AS function_sql
FROM
    pg_proc p
    JOIN pg_namespace n ON p.pronamespace = n.oid
    JOIN pg_type t ON p.prorettype = t.oid
WHERE
    n.nspname = ${q.value(schema)}
    AND p.prokind = 'f'
ORDER BY
    p.proname;`;

export const mysqlFunctions: SchemaBuild = (q, schema) => `
SELECT
    r.ROUTINE_NAME AS fn_name,
    GROUP_CONCAT(
        CONCAT(p.PARAMETER_NAME, ' ', p.DATA_TYPE)
        ORDER BY
            p.ORDINAL_POSITION SEPARATOR ', '
    ) AS fn_args,
    r.DATA_TYPE AS fn_return_type,
    r.ROUTINE_DEFINITION AS fn_sql
FROM
    INFORMATION_SCHEMA.ROUTINES AS r
    LEFT JOIN INFORMATION_SCHEMA.PARAMETERS AS p ON r.ROUTINE_SCHEMA = p.SPECIFIC_SCHEMA
    AND r.ROUTINE_NAME = p.SPECIFIC_NAME
    AND p.ROUTINE_TYPE = 'FUNCTION'
WHERE
    r.ROUTINE_TYPE = 'FUNCTION'
    AND r.ROUTINE_SCHEMA = ${q.value(schema)}
GROUP BY
    r.ROUTINE_NAME,
    r.DATA_TYPE,
    r.ROUTINE_DEFINITION
ORDER BY
    r.ROUTINE_NAME;`;


/** Rows (name, default version, installed version, comment, schema). */
export const EXTENSIONS_SQL = `
SELECT
    e.name,
    e.default_version,
    e.installed_version,
    e.comment,
    n.nspname
FROM
    pg_available_extensions e
    LEFT JOIN pg_extension i ON i.extname = e.name
    LEFT JOIN pg_namespace n ON n.oid = i.extnamespace
ORDER BY e.name;`;

export const extensionKinds: readonly string[] = postgresStatementKinds;

/** `schema` absent removes, null installs where the server chooses, a name installs into that schema. */
export interface ExtensionRequest { name: string; schema?: string | null }

export function setupExtensionSql(q: SqlQuoting, request: ExtensionRequest): string {
  if (!("schema" in request) || request.schema === undefined) return `DROP EXTENSION ${q.id(request.name)};`;
  if (request.schema === null) return `CREATE EXTENSION ${q.id(request.name)} CASCADE;`;
  return `CREATE EXTENSION ${q.id(request.name)} SCHEMA ${q.id(request.schema)} CASCADE;`;
}

/** The trigger record fields, in the order of the cells each kind's statement gives. */
export type TriggerField = "name" | "tableName" | "sql" | "functionName" | "timing" | "action" | "enabledMode";

export interface TriggerSource { fields: readonly TriggerField[]; sql: SchemaBuild }

// The server's own triggers behind foreign keys are left out: they belong to
// their constraint and cannot be managed on their own.
export const PG_TRIGGERS: SchemaBuild = (q, schema) => `
SELECT
    t.tgname AS trigger_name,
    c.relname AS table_name,
    proname AS function_name,
    COALESCE(
        CASE WHEN (tgtype::int::bit(7) & b'0000010')::int = 0 THEN NULL ELSE 'BEFORE' END,
        CASE WHEN (tgtype:: int::bit(7) & b'1000000')::int = 0 THEN NULL ELSE 'INSTEAD' END,
        CASE WHEN (tgtype:: int::bit(7) & b'0000010')::int = 0 THEN 'AFTER' ELSE NULL END,
        ''
    )::text AS trigger_timing,
    (
        CASE WHEN (tgtype::int::bit(7) & b'0000100')::int = 0 THEN '' ELSE ' INSERT' END
    ) || (
        CASE WHEN (tgtype::int::bit(7) & b'0001000')::int = 0 THEN '' ELSE ' DELETE' END
    ) || (
        CASE WHEN (tgtype::int::bit(7) & b'0010000')::int = 0 THEN '' ELSE ' UPDATE' END
    ) || (
        CASE WHEN (tgtype::int::bit(7) & b'0100000')::int = 0 THEN '' ELSE ' TRUNCATE' END
    ) AS trigger_action,
    pg_get_triggerdef(t.oid) AS trigger_definition,
    CASE
        t.tgenabled
        WHEN 'O' THEN 'Origin / Local'
        WHEN 'D' THEN 'Disabled'
        WHEN 'R' THEN 'Replica'
        WHEN 'A' THEN 'Always'
        ELSE 'Unknown'
    END AS enabled_mode
FROM
    pg_trigger t
    JOIN pg_proc p ON t.tgfoid = p.oid
    JOIN pg_class c ON c.oid = t.tgrelid
WHERE
    NOT t.tgisinternal
    AND c.relnamespace = (
        SELECT oid FROM pg_namespace WHERE nspname = ${q.value(schema)}
    )
ORDER BY table_name;`;

export const sqliteTriggers: TriggerSource = {
  fields: ["name", "tableName", "sql"],
  sql: () => "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY tbl_name;",
};

export const pgTriggers: TriggerSource = { fields: ["name", "tableName", "functionName", "timing", "action", "sql", "enabledMode"], sql: PG_TRIGGERS };

export const mysqlTriggers: TriggerSource = { fields: ["name", "tableName", "timing", "action", "sql"], sql: (q, schema) => `
SELECT
    TRIGGER_NAME,
    EVENT_OBJECT_TABLE,
    ACTION_TIMING,
    EVENT_MANIPULATION,
    ACTION_STATEMENT
FROM
    INFORMATION_SCHEMA.TRIGGERS
WHERE
    TRIGGER_SCHEMA = ${q.value(schema)}
ORDER BY
    EVENT_OBJECT_TABLE;` };

