// The editor's two themes, and the system colour scheme they follow live.
import { monaco } from "./monaco";

export const EditorTheme = { Light: "0", Dark: "1" } as const;
export type EditorTheme = (typeof EditorTheme)[keyof typeof EditorTheme];

monaco.editor.defineTheme(EditorTheme.Light, {
  base: "vs",
  inherit: true,
  rules: [
    { token: "number", foreground: "0074f7" },
    { token: "keyword", foreground: "D73A49" },
    { token: "string.sql", foreground: "195CC5" },
    { token: "comment", foreground: "6A737D" },
    { token: "predefined.sql", foreground: "6F42C1" },
  ],
  colors: {
    "editor.background": "#ffffff",
    "editor.foreground": "#24292e",
    "editor.selectionBackground": "#0366d625",
    "editor.inactiveSelectionBackground": "#0366d611",
    "editor.selectionHighlightBorder": "#fafbfc",
    "editorCursor.foreground": "#24292e",
    "editorWhitespace.foreground": "#959da5",
    "editorIndentGuide.background": "#959da5",
    "editorIndentGuide.activeBackground": "#24292e",
    "editorLineNumber.foreground": "#C2C3C4",
    "editorLineNumber.activeForeground": "#23292D",
  },
});

monaco.editor.defineTheme(EditorTheme.Dark, {
  base: "vs-dark",
  inherit: true,
  rules: [
    { token: "", foreground: "D4D4D4" },
    { token: "delimiter", foreground: "E1E4E8" },
    { token: "number", foreground: "79B8FF" },
    { token: "keyword", foreground: "9D89EB" },
    { token: "string.sql", foreground: "6bc28e" },
    { token: "comment", foreground: "6A737D" },
    { token: "predefined.sql", foreground: "11A793" },
  ],
  colors: {
    "editor.background": "#00000000",
    "editor.foreground": "#f8f8f2",
    "editor.selectionBackground": "#3392FF22",
    "editor.inactiveSelectionBackground": "#3392ff17",
    "editorCursor.foreground": "#f8f8f0",
    "editorWhitespace.foreground": "#3B3A32",
    "editorIndentGuide.activeBackground": "#9D550FB0",
    "editorLineNumber.foreground": "#616161",
    "editorLineNumber.activeForeground": "#c4c4c4",
  },
});

const scheme = typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: dark)") : null;

export function currentTheme(): EditorTheme {
  return scheme?.matches ? EditorTheme.Dark : EditorTheme.Light;
}

// Themes are global to the code editor: one listener switches every editor and view of the page.
const listeners = new Set<() => void>();
monaco.editor.setTheme(currentTheme());
scheme?.addEventListener("change", () => {
  monaco.editor.setTheme(currentTheme());
  for (const listener of listeners) listener();
});

/** Called after the system colour scheme changed and the theme followed. */
export function onThemeChanged(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
