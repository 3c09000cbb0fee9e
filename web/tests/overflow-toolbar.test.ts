import { describe, expect, it } from "vitest";
import { itemsThatFit } from "../src/shared/ui/overflow-toolbar";

describe("the toolbar's overflow", () => {
  // widths of the buttons, the room beside the lead, the overflow button's width (gaps of 4)
  it.each<[string, number[], number, number, number]>([
    ["all fit without the overflow button", [50, 50, 50], 162, 28, 3],
    ["one pixel short: the last one goes into the menu", [50, 50, 50], 161, 28, 2],
    ["the button and two fit", [50, 50, 50, 50], 140, 28, 2],
    ["nothing but the button", [50, 50], 40, 28, 0],
    ["no buttons", [], 10, 28, 0],
  ])("%s", (_name, widths, room, more, shown) => {
    expect(itemsThatFit(widths, room, more)).toBe(shown);
  });
});
