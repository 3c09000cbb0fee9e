// The connection kinds as the forms know them, read from the pages' kind table
// (features/kinds): display names in the configuration's own order, the order
// of the "New Connection" menu, default ports and the per-kind flags the forms show.
import { connectionTypes, defaultPort, kindOf, menuOrder, type ConnectionType } from "../kinds/kinds";
import type { Banner } from "../kinds/rows/form-traits";
import { byKind } from "../kinds/modules";

/** What each kind's form shows beyond its General rows, read from its kind module. */
export const kindTraits = byKind((module) => module.form.traits);

export type Kind = ConnectionType;

export const KINDS: readonly Kind[] = connectionTypes;

export const NEW_MENU_ORDER: readonly Kind[] = menuOrder;

export { defaultPort, kindOf };

export const SSH_DEFAULT_PORT = 22;

/**
 * Kinds whose read-only mode the back end enforces itself, so the form shows no caveat.
 * A kind the traits miss leaves the module loadable, so the by-kind test can name it.
 */
export const SECURE_READONLY: ReadonlySet<Kind> = new Set<Kind>(KINDS.filter((kind) => kindTraits[kind]?.secureReadonly === true));

export type { Banner };

export function bannerOf(kind: Kind, tursoType?: string): Banner {
  const banner = kindTraits[kind].banner;
  if (banner !== "by-turso-type") return banner;
  return tursoType === "turso" ? "dev" : tursoType === "remote" ? "beta" : null;
}
