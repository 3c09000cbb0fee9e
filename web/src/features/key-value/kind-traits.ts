// The key-value browser's traits per store kind, as each key-value kind module writes them.
import { isKeyValueType } from "../kinds/kinds";
import { byKeyValueKind } from "../kinds/modules";
import type { KeyValueTraits } from "../kinds/rows/key-value-traits";

export const keyValueTraits = byKeyValueKind((traits) => traits);

/** The traits of a connection's `type` text; none for a text that names no key-value kind. */
export const keyValueTraitsOf = (type: string): KeyValueTraits | null => (isKeyValueType(type) ? keyValueTraits[type] : null);
