// The options of a new connection of each kind, as its kind module writes them.
import type { Kind } from "./kinds";
import { kindModule } from "../kinds/modules";
import type { ConnectionItem, Options } from "../kinds/rows/connection-options";

/** The options of a new connection of the kind, as its kind module writes them. */
export function defaultOptions(kind: Kind): Options {
  return kindModule(kind).form.defaults();
}

/** A new, unsaved connection: empty cid, named after its kind. */
export function createConnectionConfig(kind: Kind): ConnectionItem {
  return { cid: "", name: `New ${kind}`, config: { type: kind, options: defaultOptions(kind) } };
}
