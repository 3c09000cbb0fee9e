// Statement bounds of the editor's text, asked of the back end once typing
// pauses. The text is read only when the pause comes, so a long script costs
// one read per pause, not one per keystroke; an answer that arrives after a
// newer question was sent is dropped. The answer carries the text it is for:
// after a keystroke it is stale until the next one arrives.
import { useEffect, useRef, useState } from "react";
import { SqlTextCommands, type StatementPosition } from "../sql-text/commands";

export const STATEMENTS_DEBOUNCE_MS = 300;

export interface StatementPositions { positions: StatementPosition[]; text: string | null }

export function useStatementPositions(db: string, version: number, read: () => string | null): StatementPositions {
  const [positions, setPositions] = useState<StatementPositions>({ positions: [], text: null });
  const asked = useRef(0);
  const reader = useRef(read);
  reader.current = read;
  useEffect(() => {
    const timer = setTimeout(() => {
      const text = reader.current();
      if (text === null) return;
      const call = ++asked.current;
      if (text.trim() === "") { setPositions({ positions: [], text }); return; }
      SqlTextCommands.statementsPosition(db, text).then(
        (found) => { if (call === asked.current) setPositions({ positions: found, text }); },
        // The text does not tokenize (an open quote while typing): no statement is highlighted until it does.
        () => { if (call === asked.current) setPositions({ positions: [], text }); },
      );
    }, STATEMENTS_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [db, version]);
  return positions;
}
