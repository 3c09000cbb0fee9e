import { describe, expect, it } from "vitest";
import { keysText, responseText } from "../console-output";
import { sizeText } from "../format";
import { chooseNamespace, namespaceLabel, namespaceWord, valueContent, valueText, type GenericValue } from "../values";

describe("key values", () => {
  const bytes: GenericValue = { type: "bytes", value: Array.from({ length: 1500 }, (_, i) => i % 256) };
  const hash: GenericValue = { type: "redis", value: { type: "hash", value: [{ key: "f", value: "v" }] } };

  it("shows text as it is, bytes as their size and a Redis value as indented JSON", () => {
    expect(valueText({ type: "string", value: "a\nb" }, sizeText)).toBe("a\nb");
    expect(valueText(bytes, sizeText)).toBe("1.5 KB");
    expect(valueText(hash, sizeText)).toBe('{\n  "type": "hash",\n  "value": [\n    {\n      "key": "f",\n      "value": "v"\n    }\n  ]\n}');
  });

  it("downloads the bytes themselves and Redis values as their JSON", () => {
    const content = valueContent(bytes) as Uint8Array;
    expect(content).toBeInstanceOf(Uint8Array);
    expect(content.length).toBe(1500);
    expect(content[257]).toBe(1);
    expect(valueContent(hash)).toBe(valueText(hash, sizeText));
  });

  it("labels namespaces by title or id and names them by store", () => {
    expect(namespaceLabel({ id: "abc", title: null })).toBe("abc");
    expect(namespaceLabel({ id: "abc", title: "Prod" })).toBe("Prod");
    expect(["Redis", "S3", "Cloudflare Workers KV"].map(namespaceWord)).toEqual(["Database", "Bucket", "Namespace"]);
  });

  it("chooses the first namespace unless the chosen one is still listed", () => {
    const list = [{ id: "0", title: null }, { id: "1", title: null }];
    expect(chooseNamespace(undefined, null)).toBeNull();
    expect(chooseNamespace([], "1")).toBeNull();
    expect(chooseNamespace(list, null)).toBe("0");
    expect(chooseNamespace(list, "1")).toBe("1");
    expect(chooseNamespace(list, "7")).toBe("0");
  });

  it("gives a card's copy text: lines, or tab-separated pairs", () => {
    expect(keysText(["a", "b"])).toBe("a\nb");
    expect(responseText({ type: "string", value: "OK" })).toBe("OK");
    expect(responseText({ type: "list", value: ["1", "2"] })).toBe("1\n2");
    expect(responseText({ type: "map", value: [{ key: "f", value: "v" }, { key: "g", value: "w" }] })).toBe("f\tv\ng\tw");
  });
});
