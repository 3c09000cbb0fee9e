// How the key-value browser differs per store kind, as each key-value kind
// module says: a required member, so a new key-value kind cannot reach the
// browser without saying how it behaves.
import { isKeyValueType } from "../kinds/kinds";
import { byKeyValueKind } from "../kinds/modules";

export interface KeyValueTraits {
  /** What one namespace is called on this kind of store (the console's picker shows it too). */
  namespaceWord: "Namespace" | "Bucket" | "Database";
  /** The search text is a glob pattern (Redis) rather than a key prefix. */
  globSearch: boolean;
  /** Keys are object paths: their menu prefixes end at "/" as well as the usual separators. */
  pathKeys: boolean;
  /** A key whose value has no text is still an object that can be downloaded. */
  downloadsObjects: boolean;
  /** The console speaks the store's own commands (Redis) or the browser's object commands. */
  console: "store-commands" | "object-commands";
}


export const keyValueTraits = byKeyValueKind((traits) => traits);

/** The traits of a connection's `type` text; none for a text that names no key-value kind. */
export const keyValueTraitsOf = (type: string): KeyValueTraits | null => (isKeyValueType(type) ? keyValueTraits[type] : null);
