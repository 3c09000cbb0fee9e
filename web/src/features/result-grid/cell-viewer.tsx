// The read-only cell viewer: a popover under the cell with the datatype, a
// copy button, "Save as file" for bytes, and the value in a text area.
import type { ReactNode } from "react";
import type { PackedValue } from "../../shared/decoder/reader";
import { useTranslation } from "../../shared/i18n/translation";
import { saveFileWithDialog } from "../../shared/ui/files";
import { sizeText } from "./values";

export function viewerText(value: PackedValue | undefined): { text: string; placeholder: string } {
  if (value === null || value === undefined) return { text: "", placeholder: "NULL" };
  if (value instanceof Uint8Array) return { text: "", placeholder: sizeText(value.length) };
  if (value === "") return { text: "", placeholder: "EMPTY" };
  if (typeof value === "object") return { text: JSON.stringify(value, (_k, v: unknown) => (typeof v === "bigint" ? v.toString() : v), 2), placeholder: "" };
  return { text: String(value), placeholder: "" };
}

export function CellViewer(props: {
  value: PackedValue | undefined;
  datatype: string;
  position: { left: number; top: number };
  onCopy(): void;
  onClose(): void;
}): ReactNode {
  const { t } = useTranslation();
  const shown = viewerText(props.value);
  const bytes = props.value instanceof Uint8Array ? props.value : null;
  return (
    <div
      className="result-grid-popover result-grid-viewer"
      data-testid="grid-cell-viewer"
      style={{ left: props.position.left, top: props.position.top }}
      onKeyDown={(e) => { if (e.key === "Escape") props.onClose(); }}
    >
      <div className="result-grid-viewer-head">
        <span className="result-grid-head-type">{props.datatype}</span>
        <button className="icon-button" onClick={props.onCopy}>{t("copy")}</button>
        {bytes ? <button className="icon-button" onClick={() => void saveFileWithDialog({}, new Uint8Array(bytes))}>{t("saveAsFile")}</button> : null}
        <button className="icon-button" onClick={props.onClose} aria-label={t("close")}>✕</button>
      </div>
      <textarea className="selectable font-mono" readOnly value={shown.text} placeholder={shown.placeholder} />
    </div>
  );
}
