// Statement bounds of the editor's text, asked of the back end once typing
// pauses. The text is read only when the pause comes, so a long script costs
// one read per pause, not one per keystroke; an answer that arrives after a
// newer question was sent is dropped.
import { useEffect, useRef, useState } from "react";
import { SqlTextCommands, type StatementPosition } from "../sql-text/commands";

export const STATEMENTS_DEBOUNCE_MS = 300;

export function useStatementPositions(db: string, version: number, read: () => string | null): StatementPosition[] {
  const [positions, setPositions] = useState<StatementPosition[]>([]);
  const asked = useRef(0);
  const reader = useRef(read);
  reader.current = read;
  useEffect(() => {
    const timer = setTimeout(() => {
      const text = reader.current();
      if (text === null) return;
      const call = ++asked.current;
      if (text.trim() === "") { setPositions([]); return; }
      SqlTextCommands.statementsPosition(db, text).then(
        (found) => { if (call === asked.current) setPositions(found); },
        // The text does not tokenize (an open quote while typing): no statement is highlighted until it does.
        () => { if (call === asked.current) setPositions([]); },
      );
    }, STATEMENTS_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [db, version]);
  return positions;
}
