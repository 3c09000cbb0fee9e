// A connection as one URL text and back. The page maps between the connection
// item and the URL option record; the back end turns the record into text.
// Not carried: SSH proxy, TLS modes and material, Redis TLS flags,
// allow_invalid_certs, initial SQL and the BigQuery key file.
import { createConnectionConfig } from "../connection-forms/defaults";
import type { ConnectionItem, Options } from "../kinds/rows/connection-options";
import { kindOf, type Kind } from "../connection-forms/kinds";
import { connectionTypes } from "../kinds/kinds";
import { kindModule } from "../kinds/modules";
import { withoutSecrets } from "../connection-forms/secrets";
import { t } from "../../shared/i18n/translation";
import { urlCommands, type UrlCommands } from "./commands";
import type { UrlOption } from "../kinds/rows/url-rules";
import { portOf, str, textOrNull } from "../kinds/rows/url-rules";
import { decodedParts, partsForEncoding } from "./url-parts";

export { createConnectionConfig };

/** The option record of an item; exported for tests. */
export function toUrlOption(item: Pick<ConnectionItem, "name" | "config">): UrlOption {
  const kind = kindOf(item.config.type);
  if (!kind) throw "Unsupported protocol";
  const o = (item.config.options ?? {}) as Options;
  const out: UrlOption = { scheme: "", host: null, username: "", password: null, port: null, path: "", query: { name: item.name } };
  const q = out.query;
  if (o.readonly === true) q.mode = "r";
  const server = (hostFallback: "null" | "empty") => {
    const host = o.host;
    out.host = hostFallback === "empty" ? (str(host) === "" ? "localhost" : str(host)) : (textOrNull(host) ?? "localhost");
    out.port = portOf(o.port);
  };
  const credentials = () => {
    out.username = str(o.user);
    out.password = textOrNull(o.password);
  };
  const auth = (o.auth ?? {}) as Options;
  const authOptions = (auth.options ?? {}) as Options;
  const rules = kindModule(kind).url;
  out.scheme = rules.schemes[0]!;
  rules.write({ o, out, q, auth, authOptions, server, credentials });
  return out;
}

/** Query keys that carry a secret; left out of a URL copied without secrets. */
const SECRET_QUERY_KEYS = ["key", "token", "secret_key"];

/**
 * The connection's URL text. Passwords, tokens and keys are left out unless
 * `includeSecrets` is set: a URL on the clipboard travels further than intended.
 */
export async function toConnectionURL(
  item: Pick<ConnectionItem, "name" | "config">,
  { includeSecrets = false, commands = urlCommands }: { includeSecrets?: boolean; commands?: UrlCommands } = {},
): Promise<string> {
  const option = toUrlOption(includeSecrets ? item : { name: item.name, config: withoutSecrets(item.config) });
  if (!includeSecrets) {
    if (option.password === "") option.password = null;
    for (const k of SECRET_QUERY_KEYS) if (option.query[k] === "") delete option.query[k];
  }
  return commands.encode(partsForEncoding(option));
}

/** The kind of each URL scheme; exported for tests. */
export const SCHEMES: Readonly<Record<string, Kind>> = Object.fromEntries(
  connectionTypes.flatMap((kind) => kindModule(kind).url.schemes.map((scheme) => [scheme, kind])),
);

/** A new item from an option record; exported for tests. */
export function fromUrlOption(u: UrlOption): ConnectionItem {
  // Own names only: a scheme such as "constructor" must not find Object's.
  const kind = Object.hasOwn(SCHEMES, u.scheme) ? SCHEMES[u.scheme] : undefined;
  if (!kind) throw t("unsupportedProtocol");
  const item = createConnectionConfig(kind);
  const q = u.query ?? {};
  if (q.name !== undefined) item.name = q.name;
  const o = item.config.options;
  if (q.mode === "r") o.readonly = true;
  const path1 = u.path.slice(1);
  const pw = u.password ?? "";
  const protocol = q.protocol === "http" || q.protocol === "https" ? q.protocol : "http";
  const hostPort = () => { o.host = u.host; o.port = u.port; };
  kindModule(kind).url.read({ u, q, o, path1, pw, protocol, hostPort });
  return item;
}

/** A new, unsaved connection from URL text; rejects with the parser's text or "Unsupported protocol". */
export async function parseConnectionURL(text: string, commands: UrlCommands = urlCommands): Promise<ConnectionItem> {
  return fromUrlOption(decodedParts(await commands.decode(text)));
}
