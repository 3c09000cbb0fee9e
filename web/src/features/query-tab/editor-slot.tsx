// What the query tab asks of its editor, and a plain text area that gives it.
// The props are the SQL editor's own (a subset), so the code editor mounts in
// this slot unchanged; the text area stands in wherever it is not handed in.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { SqlTextCommands, type StatementPosition } from "../sql-text/commands";
import { useEditorFontOptions } from "../../shared/settings/editor-font";
import { keyCombination, type KeyActions } from "../../shared/ui/view-keys";
import { caretPosition, statementAt, statementTexts } from "./statements";

export const RunSqlType = { CurrentStatement: 0, AllStatement: 1, SelectionValue: 2 } as const;
export type RunSqlType = (typeof RunSqlType)[keyof typeof RunSqlType];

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
        const current = statementAt(text, latest.current.positions.positions, caretPosition(text, start));
        if (current === null) return;
        start = text.indexOf(current, Math.max(0, start - current.length));
        if (start < 0) return;
        end = start + current.length;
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
        const pick = (p: StatementPosition[]) => (type === RunSqlType.AllStatement ? statementTexts(text, p) : statementAt(text, p, caret));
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
