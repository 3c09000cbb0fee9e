// Statement texts out of an editor's text and the back end's statement
// positions (1-based lines and columns, the end column just past the
// statement's last character; the last statement's end reaches its line's end).
import type { StatementPosition } from "../sql-text/commands";

/** Lines of the text with LF line endings, as the positions count them. */
export const linesOf = (text: string): string[] => text.replace(/\r\n?/g, "\n").split("\n");

export function textAt(lines: readonly string[], p: StatementPosition): string {
  if (p.startLine === p.endLine) return (lines[p.startLine - 1] ?? "").slice(p.startColumn - 1, p.endColumn - 1);
  const out = [(lines[p.startLine - 1] ?? "").slice(p.startColumn - 1)];
  for (let l = p.startLine + 1; l < p.endLine; l++) out.push(lines[l - 1] ?? "");
  out.push((lines[p.endLine - 1] ?? "").slice(0, Math.max(0, p.endColumn - 1)));
  return out.join("\n");
}

export const statementTexts = (text: string, positions: readonly StatementPosition[]): string[] => {
  const lines = linesOf(text);
  return positions.map((p) => textAt(lines, p));
};

/** Line and column (1-based) of a character offset. */
export function caretPosition(text: string, offset: number): { line: number; column: number } {
  const before = text.slice(0, offset).replace(/\r\n?/g, "\n").split("\n");
  return { line: before.length, column: before[before.length - 1]!.length + 1 };
}

const before = (a: { line: number; column: number }, line: number, column: number) =>
  a.line < line || (a.line === line && a.column < column);

/** The statement whose range holds the caret (its end included), or null. */
export function statementAt(text: string, positions: readonly StatementPosition[], caret: { line: number; column: number }): string | null {
  const p = positions.find((s) => !before(caret, s.startLine, s.startColumn) && !before({ line: s.endLine, column: s.endColumn }, caret.line, caret.column));
  return p ? textAt(linesOf(text), p) : null;
}
