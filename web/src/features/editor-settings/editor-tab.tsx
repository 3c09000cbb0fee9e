// The settings window's SQL Editor tab: the editors' font and wrapping. Each
// change is stored and announced at once; the editors of every window follow.
import { useQuery } from "@tanstack/react-query";
import { useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { setEditorFontSetting, useEditorFontOptions, type EditorFontKey } from "../../shared/settings/editor-font";
import { MONOSPACE_FONT } from "../../shared/settings/local-storage";
import { SystemCommands } from "./commands";
import { FontFamilyField } from "./font-family-field";

export const EDITOR_RANGES = { fontSize: { min: 10, max: 26 }, lineHeight: { min: 14, max: 50 } } as const;

function Slider({ label, testId, settingKey, value, min, max }: { label: string; testId: string; settingKey: EditorFontKey; value: number; min: number; max: number }): ReactNode {
  return (
    <div className="row">
      <span className="row-label">{label}</span>
      <div className="row-controls">
        <input type="range" min={min} max={max} step={1} value={value} aria-label={label} data-testid={testId}
          onChange={(e) => setEditorFontSetting(settingKey, e.target.value)} />
        <span className="settings-value">{value}</span>
      </div>
    </div>
  );
}

export function EditorTab(): ReactNode {
  const { t } = useTranslation();
  const font = useEditorFontOptions();
  const families = useQuery({ queryKey: ["font-families"], queryFn: SystemCommands.fontFamilies, staleTime: Infinity });
  // The field shows what was typed, even a family that is not installed; an empty text stands for the built-in font.
  const [family, setFamily] = useState(font.fontFamily);
  const changeFamily = (value: string) => {
    setFamily(value);
    setEditorFontSetting("EditorFontFamily", value);
  };
  return (
    <section>
      <div className="section-title">{t("sqlEditor")}</div>
      <div className="row">
        <span className="row-label">{t("fontFamily")}</span>
        <FontFamilyField value={family} onChange={changeFamily} builtIn={MONOSPACE_FONT} installed={families.data ?? []} />
      </div>
      <Slider label={t("fontSize")} testId="font-size" settingKey="EditorFontSize" value={font.fontSize} {...EDITOR_RANGES.fontSize} />
      <Slider label={t("lineHeight")} testId="line-height" settingKey="EditorLineHeight" value={font.lineHeight} {...EDITOR_RANGES.lineHeight} />
      <div className="row">
        <span className="row-label">{t("wordWrap")}</span>
        <select aria-label={t("wordWrap")} data-testid="word-wrap" value={font.wordWrap} onChange={(e) => setEditorFontSetting("EditorWordWrap", e.target.value)}>
          <option value="on">{t("on")}</option>
          <option value="off">{t("off")}</option>
        </select>
      </div>
    </section>
  );
}
