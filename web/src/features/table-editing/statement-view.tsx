// A statement shown in a "View SQL" popover: coloured as SQL, unless a big
// value makes it longer than a text area shows whole. Colouring a statement
// that carries a five-megabyte value built a span per token of it and took
// the page down; such a statement is shown uncoloured, a window at a time.
import type { ReactNode } from "react";
import { SqlHighlightSlot } from "../sql-editor/code-editor-slot";
import { WHOLE_TEXT_LIMIT } from "../../shared/ui/text-window";
import { WindowedTextArea } from "../../shared/ui/windowed-text-area";

export function StatementView({ sql }: { sql: string }): ReactNode {
  if (sql.length <= WHOLE_TEXT_LIMIT) return <SqlHighlightSlot value={sql} className="selectable" />;
  return <WindowedTextArea className="table-edit-area font-mono selectable table-statement-text" readOnly text={sql} data-testid="statement-text" />;
}
