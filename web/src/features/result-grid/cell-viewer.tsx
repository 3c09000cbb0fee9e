// The read-only cell viewer: a popover under the cell with the datatype, a
// copy button, "Save as file" for bytes, and the value in a text area.
import { useCallback, useMemo, useRef, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";
import type { PackedValue } from "../../shared/decoder/reader";
import { useTranslation } from "../../shared/i18n/translation";
import { saveFileWithDialog } from "../../shared/ui/files";
import { WindowedTextArea } from "../../shared/ui/windowed-text-area";
import { sizeText, structuredText } from "./values";

export function viewerText(value: PackedValue | undefined): { text: string; placeholder: string } {
  if (value === null || value === undefined) return { text: "", placeholder: "NULL" };
  if (value instanceof Uint8Array) return { text: "", placeholder: sizeText(value.length) };
  if (value === "") return { text: "", placeholder: "EMPTY" };
  if (typeof value === "object") return { text: structuredText(value, 2), placeholder: "" };
  return { text: String(value), placeholder: "" };
}

/** "Save as file" for a byte value: the file-save dialog, then the bytes are written there. */
export function SaveAsFileButton({ bytes, className }: { bytes: Uint8Array; className: string }): ReactNode {
  const { t } = useTranslation();
  return <button className={className} data-testid="save-as-file" onClick={() => void saveFileWithDialog({}, bytes)}>{t("saveAsFile")}</button>;
}

export function CellViewer(props: {
  value: PackedValue | undefined;
  datatype: string;
  position: { left: number; top: number };
  onCopy(): void;
  onClose(): void;
}): ReactNode {
  const { t } = useTranslation();
  const shown = useMemo(() => viewerText(props.value), [props.value]);
  const bytes = props.value instanceof Uint8Array ? props.value : null;
  const box = useRef<HTMLDivElement>(null);
  const close = useRef(props.onClose);
  close.current = props.onClose;
  useDismiss(box, true, useCallback(() => close.current(), []));
  return (
    <div
      ref={box}
      data-popover
      className="result-grid-popover result-grid-viewer"
      data-testid="grid-cell-viewer"
      style={{ left: props.position.left, top: props.position.top }}
    >
      <div className="result-grid-viewer-head">
        <span className="result-grid-head-type">{props.datatype}</span>
        <button className="icon-button" onClick={props.onCopy}>{t("copy")}</button>
        {bytes ? <SaveAsFileButton bytes={bytes} className="icon-button" /> : null}
        <button className="icon-button" onClick={props.onClose} aria-label={t("close")}>✕</button>
      </div>
      <WindowedTextArea className="selectable font-mono" readOnly text={shown.text} placeholder={shown.placeholder} />
    </div>
  );
}
