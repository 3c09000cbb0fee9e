import { beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../../../../tests/support";
import { createConnectionConfig } from "../../connection-forms/defaults";
import { withValue } from "../../connection-forms/edit";
import { confirmSecretReferences, markImported } from "../../connection-forms/trust";
import { moved } from "../connection-list";
import { looksLikeUrl } from "../import-url-dialog";
import { exportText, readConnectionFile } from "../transfer";

describe("reorder", () => {
  it.each([
    [0, 2, ["b", "c", "a", "d"]], [3, 0, ["d", "a", "b", "c"]], [1, 1, ["a", "b", "c", "d"]],
  ])("moving %i to %i", (from, to, order) => expect(moved(["a", "b", "c", "d"], from, to)).toEqual(order));
});

describe("Import from URL clipboard text", () => {
  it.each([
    ["postgresql://localhost/db", true], ["  redis://h", true], ["my-scheme:x", true], ["localhost:5432", true],
    ["just text", false], [":nothing", false], [`pg://${"x".repeat(2044)}`, false], [`pg://${"x".repeat(2043)}`, true],
  ])("%j offered: %j", (text, offered) => expect(looksLikeUrl(text)).toBe(offered));
});

describe("connection file", () => {
  const pg = withValue(withValue(createConnectionConfig("PostgreSQL"), ["password"], "hunter2"), ["host"], "db");

  it("export writes version 1, names and configurations, two-space indented, secrets only when asked", () => {
    const text = exportText([{ ...pg, cid: "c1" }], false);
    expect(text.startsWith('{\n  "version": 1,\n  "connections": [\n')).toBe(true);
    const file = JSON.parse(text);
    expect(file.connections[0].name).toBe("New PostgreSQL");
    expect(file.connections[0].cid).toBeUndefined();
    expect(file.connections[0].config.options).toMatchObject({ host: "db", password: "" });
    expect(JSON.parse(exportText([pg], true)).connections[0].config.options.password).toBe("hunter2");
  });

  it("import reads version 1 only", () => {
    expect(readConnectionFile(exportText([pg], true))).toEqual([{ name: pg.name, config: pg.config }]);
    expect(() => readConnectionFile('{"version": 2, "connections": []}')).toThrow("Unsupported file format version");
    expect(() => readConnectionFile("{not json")).toThrow(SyntaxError);
  });
});

describe("command and file references of imported connections", () => {
  let storage: Map<string, string>;
  beforeEach(() => {
    storage = new Map();
    installBridge((cmd, args) => {
      const key = `${String(args.cid)}/${String(args.key)}`;
      if (cmd === "set_storage") storage.set(key, String(args.value));
      if (cmd === "delete_storage") storage.delete(key);
      if (cmd === "get_storage") return storage.get(key) ?? null;
      return null;
    });
  });

  it("only an import with exec: or file: references is marked", async () => {
    await markImported("a", withValue(pg0(), ["password"], "exec: cat pw"));
    await markImported("b", withValue(pg0(), ["password"], "env: PW"));
    expect([...storage.keys()]).toEqual(["a/unconfirmedSecretReferences"]);
  });

  it("unmarked connections and those without references need no confirmation", async () => {
    expect(await confirmSecretReferences({ ...withValue(pg0(), ["password"], "exec: cat pw"), cid: "typed-by-user" })).toBe(true);
    storage.set("m/unconfirmedSecretReferences", "true");
    expect(await confirmSecretReferences({ ...pg0(), cid: "m" })).toBe(true);
  });
});

function pg0() {
  return createConnectionConfig("PostgreSQL");
}
