// The schema a connection starts in, and the schema pickers' options.
import { useMemo } from "react";
import type { ConnectionConfig } from "../../shared/commands";
import { dialects } from "./dialects";
import { isDatabaseType } from "./kinds";

export function defaultSchemaOf(config: ConnectionConfig): string {
  if (!isDatabaseType(config.type)) return "";
  const options = config.options;
  return dialects[config.type].defaultSchema(options !== null && typeof options === "object" ? (options as Record<string, unknown>) : {});
}

export interface SchemaOption { name: string; value: string }

/** The schemas of a tables map in map order, the default one first. */
export function schemaOptions(tables: ReadonlyMap<string, unknown> | Record<string, unknown>, defaultSchema: string): SchemaOption[] {
  const names = tables instanceof Map ? [...tables.keys()] : Object.keys(tables);
  const at = names.indexOf(defaultSchema);
  if (at > 0) names.unshift(...names.splice(at, 1));
  return names.map((name) => ({ name, value: name }));
}

export function useSchemaOptions(tables: ReadonlyMap<string, unknown> | Record<string, unknown>, defaultSchema: string): SchemaOption[] {
  return useMemo(() => schemaOptions(tables, defaultSchema), [tables, defaultSchema]);
}
