// The editor's caret blinks as the desktop's text fields do: not at all when
// the desktop says so, and only for a while after the last key or click (GTK's
// cursor blink timeout, 10 s by default), then it stays lit. An editor left
// focused costs nothing then, as a native one does. The desktop shell hands
// its settings in as the start-up global `__CURSOR_BLINK`; without it (another
// shell, a browser) the desktop's defaults count.
import type { editor as editorApi } from "monaco-editor/editor/editor.api";

export interface CaretBlink {
  /** Whether the caret blinks at all. */
  blink: boolean;
  /** Seconds of blinking after the last key or click; 0: for ever. */
  timeout: number;
}

const DESKTOP_DEFAULT: CaretBlink = { blink: true, timeout: 10 };

/** The desktop's caret settings, from the start-up global when it holds them. */
export function desktopCaretBlink(given: unknown = (globalThis as { __CURSOR_BLINK?: unknown }).__CURSOR_BLINK): CaretBlink {
  if (typeof given !== "object" || given === null) return DESKTOP_DEFAULT;
  const { blink, timeout } = given as Partial<Record<keyof CaretBlink, unknown>>;
  return {
    blink: typeof blink === "boolean" ? blink : DESKTOP_DEFAULT.blink,
    timeout: typeof timeout === "number" && Number.isFinite(timeout) && timeout >= 0 ? timeout : DESKTOP_DEFAULT.timeout,
  };
}

type BlinkingEditor = Pick<editorApi.IStandaloneCodeEditor, "updateOptions" | "onKeyDown" | "onMouseDown" | "onDidFocusEditorText">;

/**
 * Makes the editor's caret follow `settings`: blinking again with each key,
 * click or focus, lit without blinking once `timeout` seconds have passed
 * since. Answers what stops following.
 */
export function followCaretBlink(editor: BlinkingEditor, settings: CaretBlink = desktopCaretBlink()): () => void {
  if (!settings.blink) {
    editor.updateOptions({ cursorBlinking: "solid" });
    return () => {};
  }
  if (settings.timeout === 0) return () => {};
  let timer: ReturnType<typeof setTimeout> | undefined;
  let blinking = true;
  const still = () => {
    blinking = false;
    editor.updateOptions({ cursorBlinking: "solid" });
  };
  const woken = () => {
    if (!blinking) {
      blinking = true;
      editor.updateOptions({ cursorBlinking: "blink" });
    }
    clearTimeout(timer);
    timer = setTimeout(still, settings.timeout * 1000);
  };
  woken();
  const subs = [editor.onKeyDown(woken), editor.onMouseDown(woken), editor.onDidFocusEditorText(woken)];
  return () => {
    clearTimeout(timer);
    subs.forEach((s) => s.dispose());
  };
}
