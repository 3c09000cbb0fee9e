// Quoting of names, values and table references for one kind. Every statement
// the pages build goes through these rules; nothing else writes user data or
// names into SQL.
import { dialects, type BytesStyle, type Dialect, type IdentifierStyle, type TextStyle } from "./dialects";
import type { DatabaseType } from "./kinds";
import { DefaultKeyword, type Condition, type EditValue, type SqlQuoting, type SqlValue, type TableEntry } from "../kinds/rows/values";

const PLAIN_NAME = /^[A-Za-z0-9_]+$/;

function quoteName(style: IdentifierStyle, name: string, type: DatabaseType): string {
  switch (style) {
    case "double": return `"${name.replaceAll('"', '""')}"`;
    case "backtick": return `\`${name.replaceAll("`", "``")}\``;
    case "bracket": return `[${name.replaceAll("]", "]]")}]`;
    case "plain":
      // Written unquoted, a name is only safe when it cannot end the name early.
      if (!PLAIN_NAME.test(name)) throw `${type} names may hold only letters, digits and underscores: ${JSON.stringify(name)}`;
      return name;
  }
}

// Control characters by their escapes, for the engine whose plain literals cannot span lines.
const CONTROL = /[\u0000-\u001f\u007f]/g;
const controlEscape = (c: string): string =>
  c === "\n" ? "\\n" : c === "\r" ? "\\r" : c === "\t" ? "\\t" : `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`;

function quoteText(style: TextStyle, text: string): string {
  if (text === "") return "''";
  switch (style) {
    case "standard": return `'${text.replaceAll("'", "''")}'`;
    case "national": return `N'${text.replaceAll("'", "''")}'`;
    case "backslash": return `'${text.replaceAll("\\", "\\\\").replaceAll("'", "''")}'`;
    case "backslash-quote": return `'${text.replaceAll("\\", "\\\\").replaceAll("'", "\\'")}'`;
    case "newline-escaped": return `'${text.replaceAll("\\", "\\\\").replaceAll("'", "\\'").replace(CONTROL, controlEscape)}'`;
    case "postgres":
      return text.includes("\\")
        ? `E'${text.replaceAll("\\", "\\\\").replaceAll("'", "''")}'`
        : `'${text.replaceAll("'", "''")}'`;
  }
}

function hex(bytes: Uint8Array): string {
  let out = "";
  for (const b of bytes) out += b.toString(16).padStart(2, "0");
  return out;
}

function quoteBytes(style: BytesStyle, bytes: Uint8Array): string {
  const digits = hex(bytes);
  switch (style) {
    case "X'": return `X'${digits}'`;
    case "x'": return `x'${digits}'`;
    // The escape-string form reads the same whatever standard_conforming_strings says.
    case "postgres": return `E'\\\\x${digits}'`;
    case "0x": return `0x${digits}`;
    case "from_hex": return `from_hex('${digits}')`;
  }
}

function isRawEdit(v: EditValue): v is { value: SqlValue; raw: boolean } {
  return v !== null && typeof v === "object" && !(v instanceof Uint8Array);
}

export class SqlEscaper implements SqlQuoting {
  readonly type: DatabaseType;
  private readonly dialect: Dialect;

  constructor(type: DatabaseType) {
    this.type = type;
    this.dialect = dialects[type];
  }

  /** The identifier rule. */
  id(name: string): string {
    return quoteName(this.dialect.identifier, name, this.type);
  }

  /** The value rule. Throws a text for a value it has no literal for. */
  value(v: SqlValue): string {
    if (v === DefaultKeyword) return "DEFAULT";
    if (v === null || v === undefined) return "NULL";
    switch (typeof v) {
      case "string": return quoteText(this.dialect.text, v);
      case "bigint": return v.toString();
      case "number": return String(v);
      case "boolean": return this.dialect.numericBooleans ? (v ? "1" : "0") : String(v);
    }
    if (v instanceof Uint8Array) return quoteBytes(this.dialect.bytes, v);
    throw `Cannot write this value as SQL: ${Object.prototype.toString.call(v)}`;
  }

  /** The entry rule: the quoted table, with its quoted schema where the kind has schemas. */
  entry(entry: TableEntry): string {
    const table = this.id(entry.table);
    return this.dialect.schemaInEntry ? `${this.id(entry.schema)}.${table}` : table;
  }

  /** A row edit's cell: raw values are the user's SQL, written unchanged. */
  editValue(v: EditValue): string {
    if (isRawEdit(v)) return v.raw ? String(v.value) : this.value(v.value);
    return this.value(v);
  }

  /** Conditions joined with AND; a null is matched with IS NULL, never "= NULL". */
  where(conditions: readonly Condition[]): string {
    return conditions
      .map(({ column, value }) => (value === null || value === undefined
        ? `${this.id(column)} IS NULL`
        : `${this.id(column)} = ${this.value(value)}`))
      .join(" AND ");
  }

  /** Copies of the column records with their names quoted, for the batch-insert commands. */
  insertValueColumns<T extends { name: string }>(columns: readonly T[]): T[] {
    return columns.map((c) => ({ ...c, name: this.id(c.name) }));
  }
}
