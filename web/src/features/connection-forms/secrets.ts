// Secret-bearing option values: which keys hold secrets, which texts are
// references the back end resolves, and a copy of a configuration without the
// secret values (for export files and copied URLs).
import { defaultOptions } from "./defaults";
import type { ConnectionConfig, Options } from "../kinds/rows/connection-options";
import { kindOf } from "./kinds";

export type ReferenceKind = "env" | "file" | "exec";

/** The reference kind of a text that begins, after leading white space, with "env:", "file:" or "exec:". */
export function secretReference(text: unknown): ReferenceKind | null {
  if (typeof text !== "string") return null;
  const body = text.trimStart();
  if (body.startsWith("env:")) return "env";
  if (body.startsWith("file:")) return "file";
  if (body.startsWith("exec:")) return "exec";
  return null;
}

/** Keys whose values are passwords, tokens or private keys, wherever they stand in the options. */
const SECRET_KEYS = new Set(["password", "key", "api_token", "token", "secret_key", "content"]);

function walk(value: unknown, path: string[], visit: (path: string[], text: string) => void): void {
  if (typeof value === "string") visit(path, value);
  else if (Array.isArray(value)) value.forEach((v, i) => walk(v, [...path, String(i)], visit));
  else if (value && typeof value === "object") for (const [k, v] of Object.entries(value)) walk(v, [...path, k], visit);
}

/**
 * The references that run a command or read a local file. Such a reference in a
 * connection that came from outside (an imported file or URL) is resolved only
 * after the user has confirmed it once.
 */
export function riskyReferences(config: ConnectionConfig): string[] {
  const found: string[] = [];
  walk(config.options, [], (_, text) => {
    const kind = secretReference(text);
    if (kind === "exec" || kind === "file") found.push(text.trim());
  });
  return found;
}

function valueAt(root: unknown, path: string[]): unknown {
  let at: unknown = root;
  for (const k of path) {
    if (!at || typeof at !== "object") return undefined;
    at = (at as Record<string, unknown>)[k];
  }
  return at;
}

/** What an emptied secret becomes: null where the kind's record allows none, else the empty text. */
function emptied(kindDefaults: Options, path: string[]): "" | null {
  if (path[0] === "tls") return null; // TLS material: the private key is optional
  if (path[0] === "proxy") return "";
  return valueAt(kindDefaults, path) === null ? null : "";
}

/**
 * A deep copy whose secret values are left out. References (env:, file:, exec:)
 * stay: they name where a secret lives, not the secret itself.
 */
export function withoutSecrets(config: ConnectionConfig): ConnectionConfig {
  const kind = kindOf(config.type);
  const copy = structuredClone(config);
  const defaults = kind ? defaultOptions(kind) : {};
  const visit = (node: unknown, path: string[]) => {
    if (!node || typeof node !== "object") return;
    const record = node as Record<string, unknown>;
    for (const [k, v] of Object.entries(record)) {
      const here = [...path, k];
      if (typeof v === "string" && SECRET_KEYS.has(k) && secretReference(v) === null && v !== "") {
        // An SSH key passphrase is optional in its record, the private key is not.
        const sshPassphrase = here[0] === "proxy" && k === "password" && valueAt(record, ["key"]) !== undefined;
        record[k] = sshPassphrase ? null : emptied(defaults, here);
      } else if (typeof v === "object") visit(v, here);
    }
  };
  visit(copy.options, []);
  return copy;
}
