// One edit value in a text area with its "Option" menu and the raw toggle:
// shared by the cell editor and every field of the row editor.
import type { KeyboardEvent, ReactNode } from "react";
import { DefaultKeyword, type EditValue } from "../dialect";
import { sizeText } from "../result-grid/values";
import { t } from "../../shared/i18n/translation";
import { showContextMenu, type ContextMenuItem } from "../../shared/ui/context-menu";
import { openFileWithDialog } from "../../shared/ui/files";
import { currentDatetime, fieldText, typed } from "./edit-values";
import { readKeptSize, writeKeptSize } from "./kept-size";
import { Reserved } from "../../shared/ui/reserved";
import { WindowedTextArea } from "../../shared/ui/windowed-text-area";

/** The "Option" menu: NULL, DEFAULT, empty, a file's text or bytes, the current time. */
export function optionItems(set: (v: EditValue) => void): ContextMenuItem[] {
  return [
    { label: t("setAsNull"), onClick: () => set(null) },
    { label: t("setAsDefault"), onClick: () => set(DefaultKeyword) },
    { label: t("setAsEmpty"), onClick: () => set({ value: "", raw: false }) },
    { label: t("selectTextFile"), separator: true, onClick: () => void openFileWithDialog("text").then((text) => { if (text !== null) set({ value: text, raw: false }); }) },
    { label: t("selectBinaryFile"), onClick: () => void openFileWithDialog("binary").then((bytes) => { if (bytes !== null) set(bytes); }) },
    { label: t("currentDatetime"), separator: true, onClick: () => set({ value: currentDatetime(new Date()), raw: false }) },
    { label: t("currentUnixTimestamp"), onClick: () => set({ value: String(Date.now()), raw: false }) },
  ];
}

export const isTextValue = (v: EditValue | undefined): v is { value: string; raw: boolean } =>
  v !== undefined && v !== null && v !== DefaultKeyword && !(v instanceof Uint8Array);

/** Offered while the value is text; its room is kept otherwise, so the controls beside it stay put. */
export function RawToggle({ value, onChange }: { value: EditValue | undefined; onChange(v: EditValue): void }): ReactNode {
  const text = isTextValue(value) ? value : null;
  return (
    <Reserved shown={text !== null}>
      <button
        className={`table-edit-chip${text?.raw ? " active" : ""}`}
        data-testid="raw-toggle"
        aria-pressed={text?.raw ?? false}
        onClick={() => { if (text) onChange({ value: text.value, raw: !text.raw }); }}
      >{t("asRawSqlValue")}</button>
    </Reserved>
  );
}

export function OptionButton({ onChange }: { onChange(v: EditValue): void }): ReactNode {
  return <button className="table-edit-chip" data-testid="value-options" onClick={() => showContextMenu(optionItems(onChange))}>{t("option")}</button>;
}

export function ValueArea(props: {
  value: EditValue | undefined;
  /** Shown when no value is set. */
  emptyPlaceholder?: string;
  readOnly?: boolean;
  onChange(v: EditValue): void;
  autoFocus?: boolean;
  testId?: string;
  onKeyDown?(e: KeyboardEvent<HTMLTextAreaElement>): void;
  /** Session-storage key of the size the user drags; "height" keeps the height alone. */
  keepSize?: { key: string; keep: "both" | "height" };
}): ReactNode {
  const shown = props.value === undefined ? { text: "", placeholder: props.emptyPlaceholder ?? "" } : fieldText(props.value, sizeText);
  const kept = props.keepSize ? readKeptSize(props.keepSize.key) : null;
  const style = kept ? { height: kept.height, ...(props.keepSize?.keep === "both" && kept.width ? { width: kept.width } : {}) } : undefined;
  // A drag of the resize handle ends with the pointer released on the area.
  const keep = (area: HTMLTextAreaElement) => {
    const k = props.keepSize;
    if (!k) return;
    writeKeptSize(k.key, k.keep === "both" ? { width: area.offsetWidth, height: area.offsetHeight } : { height: area.offsetHeight });
  };
  return (
    <WindowedTextArea
      className="table-edit-area font-mono selectable"
      data-testid={props.testId}
      autoFocus={props.autoFocus}
      readOnly={props.readOnly}
      text={shown.text}
      placeholder={shown.placeholder}
      style={style}
      onMouseUp={(e) => keep(e.currentTarget)}
      onKeyDown={props.onKeyDown}
      onText={(text) => props.onChange(typed(props.value ?? null, text))}
    />
  );
}
