import { describe, expect, it } from "vitest";
import { SplitPin, dragPinSize, fitPinSize, initialPinSize } from "../split-size";

const main = { minPinSize: 180, maxPinSize: 520, defaultPinSize: 220 };
const list = { minPinSize: 160, defaultPinSize: 220, minFlexSize: 200 };

describe("split view sizes", () => {
  it.each([
    [null, 220], ["abc", 220], ["300", 300], ["20", 180], ["1000", 1000],
  ])("stored %j starts at %d", (stored, size) => expect(initialPinSize(stored, main)).toBe(size));

  it.each([
    [1000, 1600, 520], [1000, 500, 400], [300, 1600, null], [180, 200, null], [600, 250, 180],
    // a hidden container (no layout) keeps the size as it is
    [600, 0, null],
  ])("size %d in a container of %d becomes %j", (size, container, fitted) => expect(fitPinSize(size, container, main)).toBe(fitted));

  it("a vertical split leaves its minimum to the flexible pane", () => {
    expect(fitPinSize(500, 600, list)).toBe(400);
  });

  it("drags within the limits only, in the pinned pane's direction", () => {
    expect(dragPinSize(220, 50, SplitPin.First, 1200, main)).toBe(270);
    expect(dragPinSize(220, 50, SplitPin.Last, 1200, main)).toBeNull();
    expect(dragPinSize(220, -50, SplitPin.Last, 1200, main)).toBe(270);
    expect(dragPinSize(500, 100, SplitPin.First, 1200, main)).toBeNull();
    expect(dragPinSize(500, 100, SplitPin.First, 620, main)).toBeNull();
  });
});
