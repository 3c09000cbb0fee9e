// The kind modules, collected from this folder without a hand-written list: a
// kind's folder with an index.tsx is all it takes. A kind of the kind table
// without a module (or a module naming no kind of the table) stops the pages
// from loading, so the mismatch shows at once in every test.
import type { KindModule, SqlPages } from "./kind-module";
import type { KeyValueTraits } from "./rows/key-value-traits";
import { connectionTypes, databaseTypes, keyValueTypes, type ConnectionType, type DatabaseType, type KeyValueType } from "./kinds";

const found = import.meta.glob<{ default: KindModule }>("./*/index.tsx", { eager: true });

function collect(): ReadonlyMap<ConnectionType, KindModule> {
  const byKind = new Map<ConnectionType, KindModule>();
  for (const [file, { default: module }] of Object.entries(found)) {
    if (!connectionTypes.includes(module.kind)) throw new Error(`${file} names no kind of the kind table: ${String(module.kind)}`);
    if (byKind.has(module.kind)) throw new Error(`${module.kind} has two kind modules`);
    byKind.set(module.kind, module);
  }
  const missing = connectionTypes.filter((kind) => !byKind.has(kind));
  if (missing.length > 0) throw new Error(`no kind module for ${missing.join(", ")}`);
  return byKind;
}

const modules = collect();

export const kindModule = (kind: ConnectionType): KindModule => modules.get(kind)!;
export const sqlPagesOf = (kind: DatabaseType): SqlPages => (modules.get(kind) as KindModule<DatabaseType>).sql;
export const keyValueTraitsOfKind = (kind: KeyValueType): KeyValueTraits => (modules.get(kind) as KindModule<KeyValueType>).keyValue;

// A per-kind record, read from the modules once. The modules import only the
// rows below them (kinds/rows/), never a file that reads them, so every module
// has loaded before any reader of these records runs.
function record<K extends ConnectionType, T>(kinds: readonly K[], pick: (kind: K) => T): Readonly<Record<K, T>> {
  return Object.fromEntries(kinds.map((kind) => [kind, pick(kind)])) as Record<K, T>;
}

export const byKind = <T>(pick: (module: KindModule) => T) => record(connectionTypes, (kind) => pick(kindModule(kind)));
export const bySqlKind = <T>(pick: (pages: SqlPages) => T) => record(databaseTypes, (kind) => pick(sqlPagesOf(kind)));
export const byKeyValueKind = <T>(pick: (traits: KeyValueTraits) => T) => record(keyValueTypes, (kind) => pick(keyValueTraitsOfKind(kind)));
