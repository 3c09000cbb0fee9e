import { describe, expect, it } from "vitest";
import { holdsInOrder } from "../holds-in-order";

describe("the completion provider's narrowing", () => {
  it.each([
    ["t1_col_1", "t1_co", true],
    ["t1_col_1", "tco", true],
    ["t1_col_1", "", true],
    ["t1_col_1", "oc", false],
    ["t1_col_1", "t1_colx", false],
    ["aa", "aaa", false],
    ["été", "ét", true],
  ])("%s holds %s in order: %s", (text, wanted, holds) => {
    expect(holdsInOrder(text, wanted)).toBe(holds);
  });
});
