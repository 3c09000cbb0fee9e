// The query tab's editor with the text it shows. The text typed is state of
// this host alone, not of the whole tab: a render of the tab on every key
// (its toolbar, its results, the split between them) made each typed
// character show hundreds of milliseconds late on a small machine.
import { useState, type ComponentType, type ReactNode } from "react";
import type { QueryEditorProps } from "./editor-slot";

export function EditorHost({ Editor, initial, onText, ...props }: Omit<QueryEditorProps, "value" | "onChange"> & {
  Editor: ComponentType<QueryEditorProps>;
  /** The text it opens with (mounted again for another query). */
  initial: string;
  onText(text: string): void;
}): ReactNode {
  const [text, setText] = useState(initial);
  return <Editor {...props} value={text} onChange={(typed) => { setText(typed); onText(typed); }} />;
}
