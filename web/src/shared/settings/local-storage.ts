// Interface settings in the web view's local storage, shared by every window
// of the application (one origin, one data folder).
import { clampedNumber } from "./clamped-number";

export const MONOSPACE_FONT = "JetBrains Mono";

export type BytesFormat = "Bytes size" | "Hex" | "Binary";
const bytesFormats: readonly BytesFormat[] = ["Bytes size", "Hex", "Binary"];

export interface EditorFontOptions {
  fontFamily: string;
  fontLigatures: true;
  fontSize: number;
  lineHeight: number;
  wordWrap: "on" | "off";
}

export const ZOOM = { min: 80, max: 200, step: 10, default: 100 } as const;

/** Local storage can be missing or refuse access (private modes, tests); settings then read as defaults. */
function storage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    return undefined;
  }
}

function read(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // A full or unavailable storage keeps the old value; the page state still changes.
  }
}

/**
 * Calls `fn` when another window changes one of `keys`. The "refresh-…" events
 * can arrive before the write has reached this window's copy of the storage
 * (each window has its own web process), so readers listen for both.
 */
export function onStorageChanged(keys: readonly string[], fn: () => void): void {
  if (typeof globalThis.addEventListener !== "function") return;
  globalThis.addEventListener("storage", (event: StorageEvent) => {
    if (event.key === null || keys.includes(event.key)) fn();
  });
}

export const localSettings = {
  read,
  write,

  formatTableNumber(): boolean {
    return read("formatTableNumber") !== "0";
  },

  /** 100 when missing or outside 80..200: out-of-range values are not clamped. */
  zoom(): number {
    const text = read("zoom");
    if (text === null) return ZOOM.default;
    const value = Number.parseInt(text, 10);
    if (Number.isNaN(value) || value < ZOOM.min || value > ZOOM.max) return ZOOM.default;
    return value;
  },

  bytesFormat(): BytesFormat {
    const text = read("BytesFormat");
    return bytesFormats.find((f) => f === text) ?? "Bytes size";
  },

  editorFontOptions(): EditorFontOptions {
    const family = read("EditorFontFamily");
    return {
      fontFamily: family ? family : MONOSPACE_FONT,
      fontLigatures: true,
      fontSize: clampedNumber(read("EditorFontSize"), 13, 10, 26),
      lineHeight: clampedNumber(read("EditorLineHeight"), 22, 14, 50),
      wordWrap: read("EditorWordWrap") === "off" ? "off" : "on",
    };
  },

  macosTitlebarHeight(): number {
    return clampedNumber(read("macos-titlebar-height"), 32, 16, 64);
  },

  /** A split view's pinned pane: at least its minimum, no maximum on read. */
  splitViewSize(id: string, defaultSize: number, min: number, where: "local" | "session" = "local"): number {
    const key = `SplitView-${id}`;
    let text: string | null = null;
    try {
      text = where === "local" ? read(key) : (globalThis.sessionStorage?.getItem(key) ?? null);
    } catch {
      text = null;
    }
    return clampedNumber(text, defaultSize, min);
  },
};
