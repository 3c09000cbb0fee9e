import { describe, expect, it } from "vitest";
import { placeInto, shiftInto } from "../src/shared/ui/fit-in-window";

type Box = { left: number; top: number; width: number; height: number };

describe("a popover kept inside the window", () => {
  const window = { width: 900, height: 600 };
  it.each<[string, Box, { x: number; y: number }]>([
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

describe("a popover kept off the button that opened it", () => {
  // A View SQL button in a toolbar: its popover is drawn 32 px below the button's top, 4 px under its 28 px height.
  const button = { top: 100, bottom: 128 };
  it.each<[string, { width: number; height: number }, Box, { top: number; bottom: number } | null, { x: number; y: number; height: number | null }]>([
    ["below with room stays", { width: 900, height: 600 }, { left: 100, top: 132, width: 300, height: 320 }, button, { x: 0, y: 0, height: null }],
    ["below without room goes above when it fits there, the gap kept", { width: 900, height: 400 },
      { left: 100, top: 232, width: 300, height: 170 }, { top: 200, bottom: 228 }, { x: 0, y: -206, height: null }],
    ["room on neither side: the roomier side, cut to its room", { width: 900, height: 300 },
      { left: 100, top: 132, width: 300, height: 284 }, button, { x: 0, y: 0, height: 160 }],
    ["room on neither side, more above: above, cut to its room", { width: 900, height: 300 },
      { left: 100, top: 232, width: 300, height: 284 }, { top: 200, bottom: 228 }, { x: 0, y: -224, height: 188 }],
    ["drawn above with room stays above", { width: 900, height: 600 },
      { left: 100, top: 300, width: 200, height: 150 }, { top: 480, bottom: 508 }, { x: 0, y: 0, height: null }],
    ["drawn above without room goes below", { width: 900, height: 600 },
      { left: 100, top: 6, width: 200, height: 150 }, { top: 160, bottom: 188 }, { x: 0, y: 186, height: null }],
    ["past the right edge still moves left only", { width: 900, height: 600 },
      { left: 700, top: 132, width: 300, height: 100 }, button, { x: -108, y: 0, height: null }],
    ["drawn over its anchor's rows (beside it) is only moved in", { width: 900, height: 600 },
      { left: 10, top: 500, width: 100, height: 300 }, { top: 480, bottom: 508 }, { x: 0, y: -208, height: null }],
    ["no anchor is only moved in", { width: 900, height: 600 }, { left: 10, top: 500, width: 100, height: 300 }, null, { x: 0, y: -208, height: null }],
  ])("%s", (_name, window, box, anchor, placed) => {
    const result = placeInto(box, window, anchor);
    expect(result).toEqual(placed);
    // Drawn off its anchor's rows, it ends off them, inside the window.
    if (anchor === null || (box.top < anchor.bottom && box.top + box.height > anchor.top)) return;
    const top = box.top + result.y;
    const bottom = top + (result.height ?? box.height);
    expect(bottom <= anchor.top || top >= anchor.bottom).toBe(true);
    expect(top).toBeGreaterThanOrEqual(8);
    expect(bottom).toBeLessThanOrEqual(window.height - 8);
  });
});
