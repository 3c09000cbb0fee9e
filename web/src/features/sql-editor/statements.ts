// Statement bounds as the back end's statements_position reports them
// (1-based lines and columns), and the texts they cut out of the editor's text.
import { SqlTextCommands, type StatementPosition } from "../sql-text/commands";

export type { StatementPosition };

export const RunSqlType = { CurrentStatement: 0, AllStatement: 1, SelectionValue: 2 } as const;
export type RunSqlType = (typeof RunSqlType)[keyof typeof RunSqlType];

// The back end counts columns in code points, the editor in UTF-16 units; they
// differ only on lines holding characters beyond the Basic Multilingual Plane.
const astral = /[\uD800-\uDBFF]/;

/** The UTF-16 column of a code-point column on one line. */
export function utf16Column(line: string, column: number): number {
  if (!astral.test(line)) return column;
  let units = 0;
  let points = 1;
  while (points < column && units < line.length) {
    const code = line.charCodeAt(units);
    units += code >= 0xd800 && code <= 0xdbff && units + 1 < line.length ? 2 : 1;
    points++;
  }
  return units + 1 + Math.max(0, column - points);
}

/** A back-end position in the editor's columns, given a way to read a line (1-based). */
export function toEditorPosition(p: StatementPosition, lineAt: (line: number) => string): StatementPosition {
  return {
    startLine: p.startLine, startColumn: utf16Column(lineAt(p.startLine), p.startColumn),
    endLine: p.endLine, endColumn: p.endColumn >= Number.MAX_SAFE_INTEGER ? p.endColumn : utf16Column(lineAt(p.endLine), p.endColumn),
  };
}

/** The text of one range of lines (line ends already single line feeds; columns in UTF-16 units). */
function cut(lines: readonly string[], p: StatementPosition): string {
  if (p.startLine === p.endLine) return (lines[p.startLine - 1] ?? "").slice(p.startColumn - 1, p.endColumn - 1);
  const parts = [(lines[p.startLine - 1] ?? "").slice(p.startColumn - 1)];
  for (let line = p.startLine + 1; line < p.endLine; line++) parts.push(lines[line - 1] ?? "");
  parts.push((lines[p.endLine - 1] ?? "").slice(0, p.endColumn - 1));
  return parts.join("\n");
}

/** The text of each position's range, in order, after the text's line ends become single line feeds. */
export function statementTexts(text: string, positions: readonly StatementPosition[]): string[] {
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  const lineAt = (line: number) => lines[line - 1] ?? "";
  return positions.map((p) => cut(lines, toEditorPosition(p, lineAt)));
}

/** The editor position (1-based line, UTF-16 column) of a character offset, line ends counted as single line feeds. */
export function caretPosition(text: string, offset: number): { line: number; column: number } {
  const before = text.slice(0, offset).replace(/\r\n?/g, "\n").split("\n");
  return { line: before.length, column: before[before.length - 1]!.length + 1 };
}

/** The statement ranges of `text` in the editor's columns (UTF-16 units), for callers that work on offsets. */
export function editorPositions(text: string, found: readonly StatementPosition[]): StatementPosition[] {
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  return found.map((p) => toEditorPosition(p, (line) => lines[line - 1] ?? ""));
}

/** Whether (line, column) lies within the range, both ends included (a cursor right after ";" is still in it). */
export function contains(p: StatementPosition, line: number, column: number): boolean {
  if (line < p.startLine || line > p.endLine) return false;
  if (line === p.startLine && column < p.startColumn) return false;
  if (line === p.endLine && column > p.endColumn) return false;
  return true;
}

/** The range that holds the cursor; ranges come sorted, so a binary search keeps a long script cheap. */
export function statementAt(positions: readonly StatementPosition[], line: number, column: number): StatementPosition | null {
  let lo = 0;
  let hi = positions.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const p = positions[mid]!;
    if (p.endLine < line || (p.endLine === line && p.endColumn < column)) lo = mid + 1;
    else if (p.startLine > line || (p.startLine === line && p.startColumn > column)) hi = mid - 1;
    else return p;
  }
  return null;
}

/**
 * What a run takes from `text` with the bounds `found` of that very text:
 * every statement, or the one holding the editor position (line, column).
 */
export function pickStatements(text: string, found: readonly StatementPosition[], type: RunSqlType,
  caret: { line: number; column: number } | null): string | string[] | null {
  if (type === RunSqlType.AllStatement) return statementTexts(text, found);
  if (caret === null) return null;
  const inEditor = editorPositions(text, found);
  const current = statementAt(inEditor, caret.line, caret.column);
  return current === null ? null : statementTexts(text, [found[inEditor.indexOf(current)]!])[0]!;
}

/** The bounds of `text` asked afresh, for a run that comes before the editor's bounds caught up with typing. */
export async function freshStatements(db: string, text: string, type: RunSqlType,
  caret: { line: number; column: number } | null): Promise<string | string[] | null> {
  if (text.trim() === "") return type === RunSqlType.AllStatement ? [] : null;
  return pickStatements(text, await SqlTextCommands.statementsPosition(db, text), type, caret);
}

/** A selection cut into its statements: the back end finds the bounds, `statementTexts` converts and cuts them. */
export async function selectionStatements(db: string, text: string): Promise<string[]> {
  if (text.trim() === "") return [];
  return statementTexts(text, await SqlTextCommands.statementsPosition(db, text));
}
