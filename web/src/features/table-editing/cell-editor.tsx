// The cell editor of an editable grid (double-click or Enter on a cell): the
// cell's pending value or its fetched one, "Ok" keeps it as a pending change
// only when it changes the fetched cell. A byte value (fetched, or read from a
// file through "Option") can be saved as a file, as in the read-only viewer.
// Enter in the text area is "Ok" (a value never gains a line feed from the key
// that confirms it); Shift+Enter types a line feed.
import { useState, type ReactNode } from "react";
import type { EditValue } from "../dialect";
import type { PackedValue } from "../../shared/decoder/reader";
import { t } from "../../shared/i18n/translation";
import { SaveAsFileButton } from "../result-grid/cell-viewer";
import { isChanged, toEditValue } from "./edit-values";
import { Reserved } from "../../shared/ui/reserved";
import { OptionButton, RawToggle, ValueArea } from "./value-field";

export function CellEditor(props: {
  cell: PackedValue;
  datatype: string;
  pending: EditValue | undefined;
  readonly: boolean;
  /** Names the kept size of the text area: the grid's column-size id and the column. */
  sizeKey?: string;
  /** A new pending value, or undefined to remove it. */
  onCommit(value: EditValue | undefined): void;
  onCopy(): void;
  onClose(): void;
}): ReactNode {
  const [value, setValue] = useState<EditValue>(() => (props.pending !== undefined ? props.pending : toEditValue(props.cell)));
  const ok = () => {
    if (isChanged(props.cell, value)) props.onCommit(value);
    else if (props.pending !== undefined) props.onCommit(undefined);
    props.onClose();
  };
  return (
    <div className="result-grid-popover table-cell-editor" data-testid="cell-editor" onKeyDown={(e) => { if (e.key === "Escape") props.onClose(); }}>
      <div className="result-grid-viewer-head">
        <span className="result-grid-head-type">{props.datatype}</span>
        {props.pending !== undefined && !props.readonly ? (
          <button className="table-edit-chip" onClick={() => { props.onCommit(undefined); props.onClose(); }}>{t("discardChanges")}</button>
        ) : null}
        <button className="table-edit-chip" data-testid="cell-editor-copy" onClick={props.onCopy}>{t("copy")}</button>
        <Reserved shown={value instanceof Uint8Array}>
          {value instanceof Uint8Array ? <SaveAsFileButton bytes={value} className="table-edit-chip" /> : <button className="table-edit-chip">{t("saveAsFile")}</button>}
        </Reserved>
        {props.readonly ? null : <><RawToggle value={value} onChange={setValue} /><OptionButton onChange={setValue} /></>}
        <button className="icon-button" onClick={props.onClose} aria-label={t("close")}>✕</button>
      </div>
      <ValueArea value={value} readOnly={props.readonly} onChange={setValue} autoFocus testId="cell-editor-text"
        onKeyDown={(e) => {
          if (e.key !== "Enter" || e.shiftKey || e.ctrlKey || e.altKey || e.metaKey || e.nativeEvent.isComposing) return;
          e.preventDefault();
          if (props.readonly) props.onClose();
          else ok();
        }}
        keepSize={props.sizeKey ? { key: `CellEditor-${props.sizeKey}`, keep: "both" } : undefined} />
      {props.readonly ? null : <button className="query-tab-button query-tab-run" data-testid="cell-editor-ok" onClick={ok}>{t("ok")}</button>}
    </div>
  );
}
