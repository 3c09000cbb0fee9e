import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { desktopCaretBlink, followCaretBlink } from "../caret-blink";

// An editor that records the caret options it is given and lets the test
// press keys, click and focus it.
function fakeEditor() {
  const listeners = { key: [] as (() => void)[], mouse: [] as (() => void)[], focus: [] as (() => void)[] };
  const on = (list: (() => void)[]) => (fn: () => void) => {
    list.push(fn);
    return { dispose: () => list.splice(list.indexOf(fn), 1) };
  };
  const options: string[] = [];
  return {
    options,
    listeners,
    editor: {
      updateOptions: (o: { cursorBlinking?: string }) => { if (o.cursorBlinking) options.push(o.cursorBlinking); },
      onKeyDown: on(listeners.key),
      onMouseDown: on(listeners.mouse),
      onDidFocusEditorText: on(listeners.focus),
    },
  };
}

describe("the desktop's caret settings", () => {
  it.each([
    [undefined, { blink: true, timeout: 10 }],
    [{ blink: false, timeout: 3 }, { blink: false, timeout: 3 }],
    [{ blink: true, timeout: 0 }, { blink: true, timeout: 0 }],
    [{ blink: "yes", timeout: -1 }, { blink: true, timeout: 10 }],
    ["blink", { blink: true, timeout: 10 }],
  ])("%j reads as %j", (given, expected) => {
    expect(desktopCaretBlink(given)).toEqual(expected);
  });
});

describe("the caret following them", () => {
  beforeEach(() => { vi.useFakeTimers(); });
  afterEach(() => { vi.useRealTimers(); });

  it("blinks for the timeout after the last key, click or focus, then stays lit", () => {
    const f = fakeEditor();
    const stop = followCaretBlink(f.editor as never, { blink: true, timeout: 10 });
    vi.advanceTimersByTime(9_999);
    expect(f.options).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(f.options).toEqual(["solid"]);
    for (const [i, kind] of (["key", "mouse", "focus"] as const).entries()) {
      f.listeners[kind].forEach((fn) => fn());
      expect(f.options.at(-1)).toBe("blink");
      vi.advanceTimersByTime(5_000);
      f.listeners.key.forEach((fn) => fn());  // a key within the timeout keeps it blinking
      vi.advanceTimersByTime(9_999);
      expect(f.options.length).toBe(2 + 2 * i);
      vi.advanceTimersByTime(1);
      expect(f.options.at(-1)).toBe("solid");
    }
    stop();
    expect(f.listeners.key.length + f.listeners.mouse.length + f.listeners.focus.length).toBe(0);
    vi.advanceTimersByTime(60_000);
    expect(f.options.at(-1)).toBe("solid");
  });

  it("never blinks when the desktop says so, and blinks for ever with no timeout", () => {
    const still = fakeEditor();
    followCaretBlink(still.editor as never, { blink: false, timeout: 10 });
    expect(still.options).toEqual(["solid"]);
    const ever = fakeEditor();
    followCaretBlink(ever.editor as never, { blink: true, timeout: 0 });
    vi.advanceTimersByTime(3_600_000);
    expect(ever.options).toEqual([]);
  });
});
