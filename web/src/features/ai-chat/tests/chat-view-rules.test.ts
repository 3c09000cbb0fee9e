import { describe, expect, it } from "vitest";
import { initialHiddenCount, keysBlocked, nearBottom, nextHiddenCount } from "../chat-view-rules";

describe("the message list of a long chat", () => {
  it.each([[0, 0], [10, 0], [11, 1], [35, 25]])("a chat of %i messages opens with %i hidden", (count, hidden) => {
    expect(initialHiddenCount(count)).toBe(hidden);
  });
  it("reveals the earlier messages ten per frame until all are shown", () => {
    const steps = [25];
    while (steps.at(-1)! > 0) steps.push(nextHiddenCount(steps.at(-1)!));
    expect(steps).toEqual([25, 15, 5, 0]);
  });
  it.each([
    ["at the bottom", 900, true],
    ["100 pixels above it", 800, true],
    ["101 pixels above it", 799, false],
    ["at the top", 0, false],
  ])("follows the bottom %s", (_, scrollTop, follows) => {
    expect(nearBottom({ scrollTop, scrollHeight: 1400, clientHeight: 500 })).toBe(follows);
  });
});

describe("keys after an input-method composition", () => {
  it.each([
    ["while composing", true, null, 5000, true],
    ["never composed", false, null, 5000, false],
    ["99 ms after the end", false, 1000, 1099, true],
    ["100 ms after the end", false, 1000, 1100, false],
  ])("%s", (_, composing, endedAt, now, blocked) => {
    expect(keysBlocked(composing as boolean, endedAt as number | null, now as number)).toBe(blocked);
  });
});
