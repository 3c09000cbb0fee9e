// The key menu's "Search" entries: the prefixes of a key, one group per
// separator it contains, and the search text each entry applies.
import { keyValueTraitsOf } from "./kind-traits";

const SEPARATORS = [":", "-", ".", "_"] as const;

/** For user:42:name and ":", the group [user, user:42]; "/" counts only on S3. */
export function keyPrefixes(key: string, s3: boolean): string[][] {
  const separators = s3 ? [":", "-", ".", "/", "_"] : SEPARATORS;
  const groups: string[][] = [];
  for (const sep of separators) {
    if (!key.includes(sep)) continue;
    const group: string[] = [];
    for (let at = key.indexOf(sep); at >= 0; at = key.indexOf(sep, at + 1)) {
      if (at > 0) group.push(key.slice(0, at));
    }
    if (group.length > 0) groups.push(group);
  }
  return groups;
}

/** Redis matches the search as a glob pattern; a key's own characters must match only themselves. */
export function redisGlobEscape(text: string): string {
  return text.replace(/[\\*?[\]]/g, (c) => `\\${c}`);
}

/**
 * The search text of a menu entry. Cloudflare KV and S3 search by prefix, so
 * the text is the prefix itself; on Redis the search is a pattern sent as it
 * is, so a prefix becomes "<escaped prefix>*" and a full key its escaped self.
 */
export function menuSearchText(text: string, kind: string, full: boolean): string {
  if (keyValueTraitsOf(kind)?.globSearch !== true) return text;
  return full ? redisGlobEscape(text) : `${redisGlobEscape(text)}*`;
}
