// What the query tab asks of its editor, and a plain text area that gives it.
// The props are the SQL editor's own (a subset), so the code editor mounts in
// this slot unchanged; the text area stands in wherever it is not handed in.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { SqlTextCommands, type StatementPosition } from "../sql-text/commands";
import { useEditorFontOptions } from "../../shared/settings/editor-font";
import { keyCombination, type KeyActions } from "../../shared/ui/view-keys";
import { caretPosition, editorPositions, pickStatements, RunSqlType, statementAt } from "../sql-editor/statements";

export { RunSqlType };

export interface QueryEditorHandle {
  /** A promise when the text changed since its statement bounds were read. */
  getSQL(type: RunSqlType): string | string[] | null | Promise<string | string[] | null>;
  formatSQL(): Promise<void>;
  minifySQL(): Promise<void>;
}

export interface QueryEditorProps {
  editorID: string;
  value: string;
  onChange?: (value: string) => void;
  databaseType: string;
  onInit?: (handle: QueryEditorHandle) => void;
  onRunSql?: (type: RunSqlType) => void;
  onFormatSql?: () => void;
  onMinifySql?: () => void;
  onChangeSelection?: (selected: boolean) => void;
}

/**
 * Statement positions of a text with the text they are for, asked again only when the text changes; a failure
 * gives none and is not retried. While the new answer is pending the previous one is shown, and runs read afresh.
 */
function usePositions(db: string, text: string): { positions: StatementPosition[]; text: string } {
  const [positions, setPositions] = useState<{ positions: StatementPosition[]; text: string }>({ positions: [], text: "" });
  useEffect(() => {
    if (text === "") { setPositions({ positions: [], text }); return; }
    let live = true;
    SqlTextCommands.statementsPosition(db, text).then((p) => { if (live) setPositions({ positions: p, text }); },
      () => { if (live) setPositions({ positions: [], text }); });
    return () => { live = false; };
  }, [db, text]);
  return positions;
}

/** The offset in `text` of an editor position (UTF-16 column), a column past the line's end meaning its end. */
function offsetOf(text: string, line: number, column: number): number {
  const lineEnd = /\r\n?|\n/g;
  let start = 0;
  for (let l = 1; l < line; l++) {
    const m = lineEnd.exec(text);
    if (!m) return text.length;
    start = m.index + m[0].length;
  }
  lineEnd.lastIndex = start;
  const end = lineEnd.exec(text)?.index ?? text.length;
  return start + Math.min(Math.max(0, column - 1), end - start);
}

export function PlainSqlEditor(props: QueryEditorProps): ReactNode {
  const area = useRef<HTMLTextAreaElement>(null);
  const positions = usePositions(props.databaseType, props.value);
  const font = useEditorFontOptions();
  const latest = useRef({ props, positions });
  latest.current = { props, positions };

  useEffect(() => {
    const el = () => area.current;
    const replacePart = async (transform: (sql: string) => Promise<string>) => {
      const a = el();
      if (!a) return;
      let start = a.selectionStart;
      let end = a.selectionEnd;
      const text = a.value;
      if (start === end) {
        const { positions: known } = latest.current;
        if (known.text !== text) return;
        const caret = caretPosition(text, start);
        const current = statementAt(editorPositions(text, known.positions), caret.line, caret.column);
        if (current === null) return;
        start = offsetOf(text, current.startLine, current.startColumn);
        end = offsetOf(text, current.endLine, current.endColumn);
        if (end <= start) return;
      }
      const replaced = await transform(text.slice(start, end));
      latest.current.props.onChange?.(text.slice(0, start) + replaced + text.slice(end));
    };
    props.onInit?.({
      getSQL(type) {
        const a = el();
        const text = a?.value ?? "";
        const { positions: known } = latest.current;
        if (type === RunSqlType.SelectionValue) {
          return a && a.selectionStart !== a.selectionEnd ? text.slice(a.selectionStart, a.selectionEnd) : null;
        }
        const caret = caretPosition(text, a?.selectionStart ?? 0);
        const pick = (p: StatementPosition[]) => pickStatements(text, p, type, caret);
        if (known.text === text) return pick(known.positions);
        if (text.trim() === "") return pick([]);
        return SqlTextCommands.statementsPosition(latest.current.props.databaseType, text).then(pick);
      },
      formatSQL: () => replacePart((sql) => SqlTextCommands.format(sql)),
      minifySQL: () => replacePart((sql) => SqlTextCommands.minify(latest.current.props.databaseType, sql)),
    });
    // The handle reads the latest props through the ref; it is handed over once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const selectionChanged = () => {
    const a = area.current;
    props.onChangeSelection?.(Boolean(a && a.selectionStart !== a.selectionEnd));
  };

  return (
    <textarea
      ref={area}
      className="query-tab-plain-editor font-mono"
      data-testid="query-editor"
      spellCheck={false}
      style={{ fontFamily: font.fontFamily, fontSize: font.fontSize, lineHeight: `${font.lineHeight}px` }}
      wrap={font.wordWrap === "off" ? "off" : "soft"}
      value={props.value}
      onChange={(e) => props.onChange?.(e.target.value)}
      onSelect={selectionChanged}
      onKeyUp={selectionChanged}
      onKeyDown={(e) => {
        const actions: KeyActions = {
          "Ctrl+Enter": () => props.onRunSql?.(RunSqlType.CurrentStatement),
          "Ctrl+Shift+Enter": () => props.onRunSql?.(RunSqlType.AllStatement),
          "Ctrl+Shift+L": () => props.onFormatSql?.(),
          "Ctrl+Shift+J": () => props.onMinifySql?.(),
        };
        const action = actions[keyCombination(e)];
        if (action) { e.preventDefault(); action(e.nativeEvent); }
      }}
    />
  );
}
