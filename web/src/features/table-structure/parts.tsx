// Small pieces both structure views share: the SQL preview, flag buttons,
// the status dot, the index option and index column chips.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { SqlHighlightSlot } from "../sql-editor/code-editor-slot";
import { useDismiss } from "../../shared/ui/use-dismiss";

import { t } from "../../shared/i18n/translation";
import { SqlTextCommands } from "../sql-text/commands";
import type { IndexDefinition } from "../structure-statements/statements";
import type { RowStatus } from "./edit-plan";

/** A toggle for one of the column flags. */
export function Flag({ label, on, onChange, disabled }: { label: string; on: boolean; onChange?: (on: boolean) => void; disabled?: boolean }): ReactNode {
  return (
    <button type="button" className="ts-flag" title={label} aria-pressed={on} disabled={disabled} onClick={() => onChange?.(!on)}>
      {label}
    </button>
  );
}

const statusKey = { added: "rowAdded", deleted: "rowDeleted", changed: "rowChanged" } as const;
export function StatusDot({ status }: { status: RowStatus }): ReactNode {
  if (status === null) return <span />;
  return <span className={`ts-dot ${status}`} title={t(statusKey[status])} data-status={status} />;
}

/** The preview popover: the statements, optionally through the back end's formatter. */
export function Preview({ sql, format }: { sql: string; format: boolean }): ReactNode {
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  const [text, setText] = useState(sql);
  useEffect(() => {
    if (!open) return;
    let live = true;
    setText(sql);
    if (format && sql !== "") SqlTextCommands.format(sql).then((f) => { if (live) setText(f); }, () => undefined);
    return () => { live = false; };
  }, [open, sql, format]);
  return (
    <span className="ts-preview-anchor" ref={holder}>
      <button type="button" className="button" data-testid="preview" onClick={() => setOpen(!open)}>{t("preview")}</button>
      {open && <div className="ts-pop ts-preview" data-popover data-testid="preview-text"><SqlHighlightSlot value={text} className="selectable" /></div>}
    </span>
  );
}

/** "Unique Index" or "Index"; its popover holds the unique box and the partial-index condition. */
export function IndexOptionChip({ index, onChange, readonly }: { index: IndexDefinition; onChange: (i: IndexDefinition) => void; readonly: boolean }): ReactNode {
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLSpanElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  return (
    <span className="ts-flags" ref={holder}>
      <button type="button" className="ts-chip" onClick={() => setOpen(!open)}>{index.option.unique ? t("uniqueIndex") : t("index")}</button>
      {open && (
        <div className="ts-pop" data-popover>
          <div className="ts-pop-title">{t("indexOption")}<button type="button" className="icon-button" onClick={() => setOpen(false)}>×</button></div>
          <label style={{ flexDirection: "row", gap: 6 }}>
            <input type="checkbox" checked={index.option.unique} disabled={readonly}
              onChange={(e) => onChange({ ...index, option: { ...index.option, unique: e.target.checked } })} />
            {t("unique")}
          </label>
          <label>{t("condition")}
            <textarea rows={3} value={index.option.condition ?? ""} readOnly={readonly}
              onChange={(e) => onChange({ ...index, option: { ...index.option, condition: e.target.value === "" ? null : e.target.value } })} />
          </label>
        </div>
      )}
    </span>
  );
}

/**
 * One index column: "..." while its popover is open; closing it with no name removes it. The column names are
 * offered in a list inside the popover, under the field: a browser's own drop-down could open over the title.
 */
export function IndexColumnChip({ name, suggestions, startOpen, readonly, onChange, onRemove }: {
  name: string; suggestions: readonly string[]; startOpen: boolean; readonly: boolean; onChange: (name: string) => void; onRemove: () => void;
}): ReactNode {
  const [open, setOpen] = useState(startOpen);
  const holder = useRef<HTMLSpanElement>(null);
  const latest = useRef({ name, onRemove });
  latest.current = { name, onRemove };
  const close = useCallback(() => { setOpen(false); if (latest.current.name === "") latest.current.onRemove(); }, []);
  useDismiss(holder, open, close);
  const typed = name.toLowerCase();
  const offered = readonly ? [] : suggestions.filter((s) => s !== name && s.toLowerCase().includes(typed));
  return (
    <span className="ts-flags" ref={holder}>
      <button type="button" className="ts-chip" onClick={() => (open ? close() : setOpen(true))}>{open ? "..." : name}</button>
      {open && (
        <div className="ts-pop" data-popover data-testid="index-column-popover">
          <div className="ts-pop-title">{t("indexColumn")}
            <span>{!readonly && <button type="button" className="icon-button" title={t("delete")} onClick={onRemove}>✕</button>}
              <button type="button" className="icon-button" onClick={close}>×</button></span>
          </div>
          <label>{t("column")}
            <input autoFocus value={name} readOnly={readonly} data-testid="index-column-input" autoComplete="off"
              onChange={(e) => onChange(e.target.value)} onKeyDown={(e) => { if (e.key === "Enter") close(); }} />
          </label>
          {offered.length > 0 ? (
            <div className="ts-pop-list" role="listbox" aria-label={t("column")}>
              {offered.map((s) => (
                <button type="button" role="option" aria-selected={false} key={s} className="ts-pop-option" onClick={() => onChange(s)}>{s}</button>
              ))}
            </div>
          ) : null}
        </div>
      )}
    </span>
  );
}
