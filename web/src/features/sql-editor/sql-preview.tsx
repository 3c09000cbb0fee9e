// Read-only SQL previews at the workspace's fixed 13 px / 22 px size: either
// the value (formatted by the back end when asked, keeping the previous text
// on screen while a new one is formatted), or a view exactly as tall as the
// text's lines.
import { useQuery, keepPreviousData } from "@tanstack/react-query";
import type { CSSProperties, ReactNode } from "react";
import { localSettings } from "../../shared/settings/local-storage";
import { SqlTextCommands } from "../sql-text/commands";
import { SqlHighlight } from "./sql-highlight";

const LINE_HEIGHT = 22;
const previewFont = () => ({ ...localSettings.editorFontOptions(), fontSize: 13, lineHeight: LINE_HEIGHT, wordWrap: "off" as const });

export type SqlPreviewProps =
  | { value: string; format?: boolean; className?: string; style?: CSSProperties }
  | { sql: string; className?: string; paddingHeight?: number };

export function SqlPreview(props: SqlPreviewProps): ReactNode {
  if ("sql" in props) {
    const lines = props.sql.split("\n").length;
    return <SqlHighlight value={props.sql} fontOptions={previewFont()} className={props.className} style={{ height: lines * LINE_HEIGHT + (props.paddingHeight ?? 0) }} />;
  }
  return <FormattedPreview {...props} />;
}

function FormattedPreview({ value, format = false, className, style }: { value: string; format?: boolean; className?: string; style?: CSSProperties }): ReactNode {
  const formatted = useQuery({
    queryKey: ["sql-preview", format, value],
    queryFn: () => (format ? SqlTextCommands.format(value) : Promise.resolve(value)),
    placeholderData: keepPreviousData,
    retry: false,
    refetchOnWindowFocus: false,
  });
  return <SqlHighlight value={formatted.data ?? value} fontOptions={previewFont()} className={className} style={style} />;
}
