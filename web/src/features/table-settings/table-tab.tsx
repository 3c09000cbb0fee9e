// The settings window's Table tab: how grids show numbers and bytes, and the column transform rules.
import { useEffect, type ReactNode } from "react";
import { setFormatTableNumber, useTranslation } from "../../shared/i18n/translation";
import type { BytesFormat } from "../../shared/settings/local-storage";
import { TransformRulesEditor } from "../column-transforms/rules-editor";
import { setBytesFormat, startBytesFormat, useBytesFormat } from "../column-transforms/store";

// The stored values and the texts that name them.
const BYTES_FORMATS: readonly { value: BytesFormat; label: "bytesSize" | "hex" | "binary" }[] = [
  { value: "Bytes size", label: "bytesSize" }, { value: "Hex", label: "hex" }, { value: "Binary", label: "binary" },
];

export function TableTab(): ReactNode {
  const { t, formatTableNumber } = useTranslation();
  useEffect(startBytesFormat, []);
  const bytesFormat = useBytesFormat();
  return (
    <>
      <section>
        <div className="section-title">{t("table")}</div>
        <div className="row">
          <span className="row-label">{t("formatNumber")}</span>
          <select aria-label={t("formatNumber")} data-testid="format-number" value={formatTableNumber ? "1" : "0"}
            onChange={(e) => setFormatTableNumber(e.target.value === "1")}>
            <option value="1">{t("on")}</option>
            <option value="0">{t("off")}</option>
          </select>
        </div>
        <div className="row">
          <span className="row-label">{t("displayBytesAs")}</span>
          <select aria-label={t("displayBytesAs")} data-testid="bytes-format" value={bytesFormat}
            onChange={(e) => setBytesFormat(e.target.value as BytesFormat)}>
            {BYTES_FORMATS.map((f) => <option key={f.value} value={f.value}>{t(f.label)}</option>)}
          </select>
        </div>
      </section>
      <section>
        <div className="section-title">{t("columnTransform")}</div>
        <div className="settings-description">{t("columnTransformMsg")}</div>
        <TransformRulesEditor />
      </section>
    </>
  );
}
