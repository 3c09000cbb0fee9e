import { describe, expect, it } from "vitest";
import { shiftInto } from "../src/shared/ui/fit-in-window";

describe("a popover kept inside the window", () => {
  const window = { width: 900, height: 600 };
  it.each<[string, { left: number; top: number; width: number; height: number }, { x: number; y: number }]>([
    ["inside stays", { left: 100, top: 100, width: 300, height: 200 }, { x: 0, y: 0 }],
    ["past the right edge moves left by the overlap and the margin", { left: 700, top: 100, width: 560, height: 200 }, { x: -368, y: 0 }],
    ["past the bottom moves up", { left: 10, top: 500, width: 100, height: 300 }, { x: 0, y: -208 }],
    ["before the left edge moves right", { left: -40, top: 50, width: 100, height: 100 }, { x: 48, y: 0 }],
    ["above the top moves down", { left: 50, top: -10, width: 100, height: 100 }, { x: 0, y: 18 }],
    ["as wide as the room starts at the margin", { left: 300, top: 8, width: 884, height: 100 }, { x: -292, y: 0 }],
  ])("%s", (_name, box, shift) => {
    expect(shiftInto(box, window)).toEqual(shift);
  });
});
