// The WHERE input: a filter text with column and keyword suggestions for the
// word under the caret; Enter applies (or takes the suggestion), an emptied
// field applies at once.
import { forwardRef, useEffect, useImperativeHandle, useMemo, useRef, useState, type ReactNode } from "react";
import { useFuzzyFilter } from "../fuzzy-filter";
import { useTranslation } from "../../shared/i18n/translation";
import { Reserved } from "../../shared/ui/reserved";
import { insertSuggestion, WHERE_KEYWORDS, wordAtCaret } from "./view-state";

interface Suggestion { value: string; description: string; kind: "column" | "keyword" }

export interface WhereInputHandle { focus(): void }

export const WhereInput = forwardRef<WhereInputHandle, {
  applied: string;
  columns: readonly { name: string; datatype: string }[];
  onApply(where: string): void;
  /** Bumped when the filter is set from outside (cell menu, foreign key): the field takes the applied text. */
  outside: number;
}>(function WhereInput(props, ref): ReactNode {
  const { t } = useTranslation();
  const [text, setText] = useState(props.applied);
  const [caret, setCaret] = useState(0);
  const [open, setOpen] = useState(false);
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  useImperativeHandle(ref, () => ({ focus: () => input.current?.focus() }), []);
  useEffect(() => { setText(props.applied); setOpen(false); }, [props.outside]); // eslint-disable-line react-hooks/exhaustive-deps

  const items = useMemo<Suggestion[]>(() => [
    ...props.columns.map((c) => ({ value: c.name, description: c.datatype.toLowerCase(), kind: "column" as const })),
    ...WHERE_KEYWORDS.map((k) => ({ value: k, description: t("keyword"), kind: "keyword" as const })),
  ], [props.columns, t]);
  const word = wordAtCaret(text, caret);
  const matches = useFuzzyFilter(items, word?.word ?? "", (s) => s.value);
  const shown = open && word !== null && matches.length > 0;

  const change = (value: string, at: number) => {
    setText(value);
    setCaret(at);
    setSelected(0);
    setOpen(true);
    if (value === "" && props.applied !== "") props.onApply("");
  };
  const take = (s: Suggestion) => {
    if (!word) return;
    const next = insertSuggestion(text, word, s.value);
    setText(next.text);
    setCaret(next.caret);
    setOpen(false);
    requestAnimationFrame(() => input.current?.setSelectionRange(next.caret, next.caret));
  };

  return (
    <div className="table-where" data-testid="where-input">
      <span className={`table-where-icon${props.applied ? " active" : ""}`} aria-hidden="true">WHERE</span>
      <input
        ref={input}
        className="table-where-field font-mono"
        data-testid="where-text"
        placeholder="id > 100"
        spellCheck={false}
        value={text}
        onChange={(e) => change(e.target.value, e.target.selectionStart ?? e.target.value.length)}
        onSelect={(e) => setCaret(e.currentTarget.selectionStart ?? 0)}
        onBlur={() => setOpen(false)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            if (shown) take(matches[selected] ?? matches[0]!);
            else props.onApply(text.trim() === "" ? "" : text);
          } else if (e.key === "Escape") setOpen(false);
          else if (shown && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
            e.preventDefault();
            const n = matches.length;
            setSelected((s) => (e.key === "ArrowDown" ? (s + 1) % n : (s - 1 + n) % n));
          }
        }}
      />
      {/* With a text, Apply keeps its room while the text is the applied one: Clear stays where it is and typing
          moves nothing. An empty field has neither, so the toolbar's buttons keep their room at every width. */}
      {text !== "" ? (
        <>
          <button className="table-edit-chip" data-testid="where-clear" onClick={() => { setText(""); props.onApply(""); }}>{t("clear")}</button>
          <Reserved shown={text !== props.applied}>
            <button className="table-edit-chip" data-testid="where-apply" onClick={() => props.onApply(text)}>{t("apply")}</button>
          </Reserved>
        </>
      ) : null}
      {shown ? (
        <div className="table-where-list" role="listbox">
          {matches.map((s, i) => (
            <div
              key={`${s.kind}:${s.value}`}
              role="option"
              aria-selected={i === selected}
              className={`table-where-item${i === selected ? " selected" : ""}`}
              ref={(el) => { if (el && i === selected) el.scrollIntoView({ block: "nearest" }); }}
              onPointerEnter={() => setSelected(i)}
              onPointerDown={(e) => { e.preventDefault(); take(s); }}
            >
              <span aria-hidden="true">{s.kind === "column" ? "▦" : "⌘"}</span>
              <span className="font-mono">{s.value}</span>
              {i === selected ? <span className="table-where-desc">{s.description}</span> : null}
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
});
