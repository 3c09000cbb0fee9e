// A text area for one value of any length: texts up to WHOLE_TEXT_LIMIT are
// the plain text area they always were; a longer one shows a window of it with
// a bar that names the shown characters and moves the window. Typing edits the
// window; the value handed on is always the whole text.
import { useState, type ReactNode, type TextareaHTMLAttributes } from "react";
import { useTranslation } from "../i18n/translation";
import { joined, moved, WHOLE_TEXT_LIMIT, windowAt, type TextWindow, type WindowMove } from "./text-window";

type AreaProps = Omit<TextareaHTMLAttributes<HTMLTextAreaElement>, "value" | "onChange" | "defaultValue"> & { "data-testid"?: string };

const MOVES: [WindowMove, string, "firstPage" | "previousPage" | "nextPage" | "lastPage"][] = [
  ["first", "«", "firstPage"], ["previous", "‹", "previousPage"], ["next", "›", "nextPage"], ["last", "»", "lastPage"],
];

export function WindowedTextArea({ text, onText, ...area }: AreaProps & { text: string; onText?(text: string): void }): ReactNode {
  if (text.length <= WHOLE_TEXT_LIMIT) {
    return <textarea {...area} value={text} readOnly={area.readOnly || !onText} onChange={(e) => onText?.(e.target.value)} />;
  }
  return <TextWindowArea text={text} onText={onText} area={area} />;
}

function TextWindowArea({ text, onText, area }: { text: string; onText?(text: string): void; area: AreaProps }): ReactNode {
  // `whole` is the text this window stands for; a value changed from outside
  // (a file read in, a pending value dropped) opens again at the same place.
  const [state, setState] = useState<{ whole: string; window: TextWindow }>(() => ({ whole: text, window: windowAt(text, 0) }));
  let current = state;
  if (state.whole !== text) {
    current = { whole: text, window: windowAt(text, state.window.head.length) };
    setState(current);
  }
  // Counts in the window's language (grouped as it groups them), not the system's.
  const { t, tf, numberUtil: count } = useTranslation();
  const w = current.window;
  const move = (m: WindowMove) => setState((s) => ({ whole: s.whole, window: moved(s.window, m) }));
  const from = w.head.length;
  const total = from + w.shown.length + w.tail.length;
  const range = tf("textWindowRange", `${count.format(total === 0 ? 0 : from + 1)}–${count.format(from + w.shown.length)} / ${count.format(total)}`);
  return (
    <div className="text-window" data-testid="text-window">
      <textarea {...area} spellCheck={false} value={w.shown} readOnly={area.readOnly || !onText}
        onChange={(e) => {
          const window = { ...w, shown: e.target.value };
          const whole = joined(window);
          setState({ whole, window });
          onText?.(whole);
        }} />
      <div className="text-window-bar">
        {MOVES.slice(0, 2).map(([m, icon, label]) => (
          <button key={m} type="button" className="icon-button" aria-label={t(label)} title={t(label)} disabled={from === 0} onClick={() => move(m)}>{icon}</button>
        ))}
        {/* a narrow editor cuts the range rather than push the buttons out; the whole range is its title */}
        <span className="text-window-range" data-testid="text-window-range" title={range}>{range}</span>
        {MOVES.slice(2).map(([m, icon, label]) => (
          <button key={m} type="button" className="icon-button" aria-label={t(label)} title={t(label)} disabled={w.tail.length === 0} onClick={() => move(m)}>{icon}</button>
        ))}
      </div>
    </div>
  );
}
