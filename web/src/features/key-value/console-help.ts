// The console's help popover: the entries for the connection's kind, in order.
import type { TextKey } from "../../shared/i18n/translation";
import { keyValueTraitsOf } from "./kind-traits";
import type { KeyValueTraits } from "../kinds/rows/key-value-traits";

export interface HelpEntry { title: TextKey; syntax: string[]; examples: string[]; consoles: readonly KeyValueTraits["console"][] }

const STORE: readonly KeyValueTraits["console"][] = ["store-commands"];
const OBJECTS: readonly KeyValueTraits["console"][] = ["object-commands"];

export const HELP: readonly HelpEntry[] = [
  { title: "redisCommand", syntax: ["<cmd> <arg> <arg>"], examples: ["get name", "set name Velmorine", "info server", "..."], consoles: STORE },
  { title: "searchKeys", syntax: ["search <prefix> <filter_regex?>"], examples: ["search users", "search docs \\.md$"], consoles: OBJECTS },
  { title: "getValue", syntax: ["get <key>"], examples: ["get docs/file.md", 'get "my file.txt"'], consoles: OBJECTS },
  {
    title: "setValue", syntax: ["set <key> <value>", "set <key> from <file_path>"],
    examples: ["set docs/file.md 'new content'", "set avatar.png from ~/Desktop/avatar.png"], consoles: OBJECTS,
  },
  { title: "deleteKey", syntax: ["delete <key>"], examples: ["delete docs/file.md"], consoles: OBJECTS },
  { title: "clearScreen", syntax: ["clear"], examples: [], consoles: [...STORE, ...OBJECTS] },
];

export function helpFor(kind: string): HelpEntry[] {
  const traits = keyValueTraitsOf(kind);
  return traits ? HELP.filter((h) => h.consoles.includes(traits.console)) : [];
}
