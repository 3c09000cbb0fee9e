// The SQL editors' font options, kept current with the settings window: it
// writes the keys and says "refresh-editor-font-options"; every editor here
// re-reads them. The storage event covers a refresh that arrives before the
// write has reached this window's copy of local storage.
import { useEffect } from "react";
import { emit, listen } from "../ipc";
import { createStore, useStore } from "../store";
import { events } from "./events";
import { localSettings, onStorageChanged, type EditorFontOptions } from "./local-storage";

export const EDITOR_FONT_KEYS = ["EditorFontFamily", "EditorFontSize", "EditorLineHeight", "EditorWordWrap"] as const;
export type EditorFontKey = (typeof EDITOR_FONT_KEYS)[number];

export const editorFontStore = createStore<EditorFontOptions>(localSettings.editorFontOptions());

let following = false;
function follow(): void {
  if (following) return;
  following = true;
  const refresh = () => editorFontStore.set(localSettings.editorFontOptions());
  refresh();
  listen(events.refreshEditorFontOptions, refresh);
  onStorageChanged(EDITOR_FONT_KEYS, refresh);
}

/** The current options record; the component re-renders when any window changes them. */
export function useEditorFontOptions(): EditorFontOptions {
  useEffect(follow, []);
  return useStore(editorFontStore);
}

/** Stores one editor key and tells every window (this one included). */
export function setEditorFontSetting(key: EditorFontKey, value: string): void {
  localSettings.write(key, value);
  emit(events.refreshEditorFontOptions);
}
