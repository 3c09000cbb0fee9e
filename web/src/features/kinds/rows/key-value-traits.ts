// How the key-value browser differs per store kind: each key-value kind module
// writes these, a required member, so a new key-value kind cannot reach the
// browser without saying how it behaves.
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
