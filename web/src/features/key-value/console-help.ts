// The console's help popover: the entries for the connection's kind, in order.

export interface HelpEntry { title: string; syntax: string[]; examples: string[]; kinds: readonly string[] }

const KV_S3 = ["Cloudflare Workers KV", "S3"] as const;

export const HELP: readonly HelpEntry[] = [
  { title: "Redis Command", syntax: ["<cmd> <arg> <arg>"], examples: ["get name", "set name Velmorine", "info server", "..."], kinds: ["Redis"] },
  { title: "Search Keys", syntax: ["search <prefix> <filter_regex?>"], examples: ["search users", "search docs \\.md$"], kinds: KV_S3 },
  { title: "Get Value", syntax: ["get <key>"], examples: ["get docs/file.md", 'get "my file.txt"'], kinds: KV_S3 },
  {
    title: "Set Value", syntax: ["set <key> <value>", "set <key> from <file_path>"],
    examples: ["set docs/file.md 'new content'", "set avatar.png from ~/Desktop/avatar.png"], kinds: KV_S3,
  },
  { title: "Delete Key", syntax: ["delete <key>"], examples: ["delete docs/file.md"], kinds: KV_S3 },
  { title: "Clear Screen", syntax: ["clear"], examples: [], kinds: ["Redis", ...KV_S3] },
];

export const helpFor = (kind: string): HelpEntry[] => HELP.filter((h) => h.kinds.includes(kind));
