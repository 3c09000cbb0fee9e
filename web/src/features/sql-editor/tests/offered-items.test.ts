import { describe, expect, it } from "vitest";
import { indexItems, offeredItems } from "../offered-items";

const labels = ["set_config", "SET", "orders", "reset_val", "asset", "s_t_x", "SETOF", "upsert"];
const offered = (typed: string, cap = 10) => {
  const r = offeredItems(indexItems(labels), typed, cap);
  return { labels: r.items.map((i) => labels[i]), complete: r.complete };
};

describe("the items handed to the code editor for a typed word", () => {
  it.each([
    // Starts with it (label order), then at a word part's start, then anywhere, then letters in order.
    ["set", ["SET", "SETOF", "set_config", "asset", "reset_val", "upsert"]],
    ["SeT", ["SET", "SETOF", "set_config", "asset", "reset_val", "upsert"]],
    ["con", ["set_config"]],
    ["val", ["reset_val"]],
    ["st", ["SET", "SETOF", "asset", "reset_val", "s_t_x", "set_config", "upsert"]],
    ["ordersx", []],
  ])("%s: %j, all of them", (typed, expected) => {
    expect(offered(typed)).toEqual({ labels: expected, complete: true });
  });

  it("an empty word offers every item, in label order", () => {
    expect(offered("")).toEqual({ labels: [...labels].sort(), complete: true });
  });

  it("past the cap the best-ranked come first and the answer says some were left out", () => {
    expect(offered("set", 3)).toEqual({ labels: ["SET", "SETOF", "set_config"], complete: false });
    expect(offered("s", 2)).toEqual({ labels: ["SET", "SETOF"], complete: false });
    expect(offered("set", 6).complete).toBe(true);
  });

  it("thousands of names are narrowed to the cap", () => {
    const many = Array.from({ length: 8000 }, (_, i) => `fn${i}`);
    const r = offeredItems(indexItems(many), "fn", 300);
    expect(r.items.length).toBe(300);
    expect(r.complete).toBe(false);
    expect(offeredItems(indexItems(many), "fn7999").items.map((i) => many[i])).toEqual(["fn7999"]);
  });
});
