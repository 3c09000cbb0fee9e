// The zoom of every web view, kept in local storage and applied by the shell.
import { useState, type ReactNode } from "react";
import { setZoom } from "../../shell";
import { useTranslation } from "../../shared/i18n/translation";
import { localSettings, ZOOM } from "../../shared/settings/local-storage";
import { Tooltip } from "../../shared/ui/tooltip";

export function Zoom(): ReactNode {
  const { t } = useTranslation();
  const [zoom, setValue] = useState(() => localSettings.zoom());
  const change = (delta: number) => {
    const next = Math.min(ZOOM.max, Math.max(ZOOM.min, zoom + delta));
    setValue(next);
    localSettings.write("zoom", String(next));
    void setZoom(next / 100).catch(() => undefined);
  };
  return (
    <div className="row">
      <span className="row-label">{t("zoom")}</span>
      <div className="row-controls">
        <Tooltip content={t("zoomOut")}><button className="button" aria-label={t("zoomOut")} onClick={() => change(-ZOOM.step)}>−</button></Tooltip>
        <span data-testid="zoom-value">{zoom}%</span>
        <Tooltip content={t("zoomIn")}><button className="button" aria-label={t("zoomIn")} onClick={() => change(ZOOM.step)}>+</button></Tooltip>
      </div>
    </div>
  );
}
