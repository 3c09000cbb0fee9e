// A list of names typed into a field: "Add" (or Enter) appends each new
// space-separated piece; each tag can be removed again.
import { useRef, useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { addTags } from "./tags";

export function TagList({ label, value, onChange }: { label: string; value: string[]; onChange: (next: string[]) => void }): ReactNode {
  const { t } = useTranslation();
  const [input, setInput] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const submit = () => {
    if (input === "") return;
    onChange(addTags(value, input));
    setInput("");
    field.current?.focus();
  };
  return (
    <div className="backup-tags" data-testid={`tags-${label}`}>
      <div className="backup-tag-input">
        <input
          ref={field}
          className="backup-input"
          aria-label={label}
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={(e) => { if (e.key === "Enter") { e.preventDefault(); submit(); } }}
        />
        <button type="button" className="button" disabled={input === ""} onClick={submit}>{t("add")}</button>
      </div>
      {value.length ? (
        <div className="backup-chips">
          {value.map((tag) => (
            <span key={tag} className="backup-chip selected" title={tag}>
              <span className="backup-chip-text">{tag}</span>
              <button type="button" className="backup-chip-remove" aria-label={`${t("delete")} ${tag}`} onClick={() => onChange(value.filter((x) => x !== tag))}>×</button>
            </span>
          ))}
        </div>
      ) : null}
    </div>
  );
}
