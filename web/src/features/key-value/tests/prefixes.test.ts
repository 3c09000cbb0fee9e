import { describe, expect, it } from "vitest";
import { keyPrefixes, menuSearchText } from "../prefixes";

describe("key prefixes", () => {
  it.each([
    ["user:42:name", false, [["user", "user:42"]]],
    ["plain", false, []],
    ["a-b.c_d", false, [["a"], ["a-b"], ["a-b.c"]]],
    ["/a/b", true, [["/a"]]],
    ["/a/b", false, []],
    [":lead:x", false, [[":lead"]]],
    ["docs/v1.2/read-me", true, [["docs/v1.2/read"], ["docs/v1"], ["docs", "docs/v1.2"]]],
  ] as const)("%s (S3 %s)", (key, s3, groups) => expect(keyPrefixes(key, s3)).toEqual(groups));

  it("searches Redis by an escaped glob, the other stores by the prefix itself", () => {
    expect(menuSearchText("user:42", "Redis", false)).toBe("user:42*");
    expect(menuSearchText("a*b[1]?", "Redis", true)).toBe("a\\*b\\[1\\]\\?");
    expect(menuSearchText("docs/", "S3", false)).toBe("docs/");
    expect(menuSearchText("docs/a", "Cloudflare Workers KV", true)).toBe("docs/a");
  });
});
