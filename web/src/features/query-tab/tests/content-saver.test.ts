import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createContentSaver } from "../content-saver";

beforeEach(() => { vi.useFakeTimers(); });
afterEach(() => { vi.useRealTimers(); });

function saver(fails: () => boolean) {
  const stored: string[] = [];
  const marks: boolean[] = [];
  const s = createContentSaver({
    store: (text) => { stored.push(text); return fails() ? Promise.reject("disk full") : Promise.resolve(null); },
    onUnsaved: (u) => marks.push(u),
  });
  return { s, stored, marks };
}

describe("content saver", () => {
  it("stores the last text 2 s after the last edit, once", async () => {
    const { s, stored } = saver(() => false);
    s.edit("a"); await vi.advanceTimersByTimeAsync(1500);
    s.edit("ab"); await vi.advanceTimersByTimeAsync(1999);
    expect(stored).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(stored).toEqual(["ab"]);
  });

  it("typing and closing within two seconds still stores the last text", async () => {
    const { s, stored } = saver(() => false);
    s.edit("select 1"); s.flush();
    await vi.advanceTimersByTimeAsync(5000);
    expect(stored).toEqual(["select 1"]);
  });

  it("a failed store is reported, marks the text unsaved and keeps it for closing", async () => {
    let fail = true;
    const { s, stored, marks } = saver(() => fail);
    s.edit("select 2");
    await vi.advanceTimersByTimeAsync(2000);
    expect(marks).toEqual([true]);
    fail = false;
    s.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(stored).toEqual(["select 2", "select 2"]);
    expect(marks).toEqual([true, false]);
  });

  it("nothing pending: closing stores nothing", async () => {
    const { s, stored } = saver(() => false);
    s.flush();
    await vi.advanceTimersByTimeAsync(3000);
    expect(stored).toEqual([]);
  });
});
