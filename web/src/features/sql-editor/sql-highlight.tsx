// A read-only SQL view: the text coloured by the page's "sql" language, coloured
// again when the text, the language or the system colour scheme changes.
import { useEffect, useState, type CSSProperties, type ReactNode } from "react";
import type { EditorFontOptions } from "../../shared/settings/local-storage";
import { useEditorFontOptions } from "../../shared/settings/editor-font";
import { onEditorLanguageApplied, setEditorLanguage, SQL_LANGUAGE, type EditorLanguage } from "./language";
import { monaco } from "./monaco";
import { onThemeChanged } from "./themes";
import "./sql-editor.css";

export interface SqlHighlightProps {
  value: string;
  language?: EditorLanguage | null;
  fontOptions?: EditorFontOptions;
  className?: string;
  style?: CSSProperties;
}

export function SqlHighlight(props: SqlHighlightProps): ReactNode {
  const [html, setHtml] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  useEffect(() => {
    const offLanguage = onEditorLanguageApplied(() => setTick((n) => n + 1));
    const offTheme = onThemeChanged(() => setTick((n) => n + 1));
    return () => { offLanguage(); offTheme(); };
  }, []);
  useEffect(() => { if (props.language) void setEditorLanguage(props.language); }, [props.language]);
  useEffect(() => {
    let live = true;
    // colorize escapes the text itself: its markup holds only the code editor's own spans.
    void monaco.editor.colorize(props.value, SQL_LANGUAGE, { tabSize: 2 }).then((markup) => { if (live) setHtml(markup); });
    return () => { live = false; };
  }, [props.value, tick]);
  const followed = useEditorFontOptions();
  const font = props.fontOptions ?? followed;
  return (
    <div
      className={`sql-highlight monaco-editor ${props.className ?? ""}`}
      style={{ fontFamily: font.fontFamily, fontSize: font.fontSize, lineHeight: `${font.lineHeight}px`, ...props.style }}
      onContextMenu={(e) => { e.stopPropagation(); }}
      data-testid="sql-highlight"
      {...(html === null ? { children: props.value } : { dangerouslySetInnerHTML: { __html: html } })}
    />
  );
}
