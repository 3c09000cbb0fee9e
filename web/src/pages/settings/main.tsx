import "../../shared/boot/text";
import "../../shared/boot/startup";
import { useEffect, useState, type ReactNode } from "react";
import { setZoom } from "../../shell";
import { getTheme, setTheme, type Theme } from "../../shared/commands";
import { listen } from "../../shared/ipc";
import { isLanguage, languageOptions } from "../../shared/i18n/language";
import { setLanguage, useTranslation, type TextKey } from "../../shared/i18n/translation";
import { startupSettingsTab } from "../../shared/page-values";
import { events } from "../../shared/settings/events";
import { localSettings, ZOOM } from "../../shared/settings/local-storage";
import { render } from "../../shared/startup";
import { showFailure } from "../../shared/ui/failure";
import { windowShortcuts } from "../../shared/ui/shortcuts";
import { CenteredText } from "../../shared/ui/status";
import { TitleBar } from "../../shared/ui/title-bar";
import { Tooltip } from "../../shared/ui/tooltip";

const tabs: ReadonlyArray<{ value: string; label: TextKey | string }> = [
  { value: "general", label: "general" },
  { value: "editor", label: "sqlEditor" },
  { value: "table", label: "table" },
  { value: "providers", label: "AI Provider" },
  { value: "agents", label: "AI Agent" },
  { value: "keyboard-shortcuts", label: "keyboardShortcuts" },
];

function Appearance(): ReactNode {
  const { t } = useTranslation();
  const [theme, setCurrent] = useState<Theme | null>(null);
  useEffect(() => {
    getTheme().then(setCurrent, (e) => showFailure("error", e));
  }, []);
  const choose = (next: Theme) => {
    setTheme(next).then(() => setCurrent(next), (e) => showFailure("error", e));
  };
  return (
    <div className="row">
      <span className="row-label">{t("appearance")}</span>
      <div className="row-controls" role="radiogroup" aria-label={t("appearance")}>
        {(["auto", "light", "dark"] as const).map((value) => (
          <button
            key={value}
            className={theme === value ? "button active" : "button"}
            role="radio"
            aria-checked={theme === value}
            data-theme-option={value}
            onClick={() => choose(value)}
          >
            {value === "auto" ? t("auto") : value === "light" ? "☀" : "☾"}
          </button>
        ))}
      </div>
    </div>
  );
}

function LanguagePicker(): ReactNode {
  const { t, language } = useTranslation();
  return (
    <div className="row">
      <span className="row-label">{t("language")}</span>
      <select
        aria-label={t("language")}
        data-testid="language"
        value={language}
        onChange={(e) => isLanguage(e.target.value) && setLanguage(e.target.value)}
      >
        {languageOptions.map((option) => (
          <option key={option.value} value={option.value}>{option.name}</option>
        ))}
      </select>
    </div>
  );
}

function Zoom(): ReactNode {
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

function GeneralTab(): ReactNode {
  const { t } = useTranslation();
  return (
    <section>
      <div className="section-title">{t("general")}</div>
      <Appearance />
      <LanguagePicker />
      <Zoom />
    </section>
  );
}

function SettingsPage(): ReactNode {
  const { t } = useTranslation();
  const [tab, setTab] = useState(startupSettingsTab);
  useEffect(() => listen<unknown>(events.switchSettingsTab, (payload) => {
    if (typeof payload === "string" && tabs.some((x) => x.value === payload)) setTab(payload);
  }), []);
  const label = (key: string) => (key in translationKeys ? t(key as TextKey) : key);
  return (
    <>
      <TitleBar title={t("settings")} minimizable={false} maximizable={false} />
      <div className="page-body">
        <nav className="sidebar" role="tablist">
          {tabs.map((x) => (
            <button
              key={x.value}
              role="tab"
              aria-selected={tab === x.value}
              data-tab={x.value}
              className={tab === x.value ? "sidebar-item active" : "sidebar-item"}
              onClick={() => setTab(x.value)}
            >
              {label(x.label)}
            </button>
          ))}
        </nav>
        <main className="content" data-active-tab={tab}>
          {tab === "general" ? <GeneralTab /> : <CenteredText>{label(tabs.find((x) => x.value === tab)?.label ?? tab)}</CenteredText>}
        </main>
      </div>
    </>
  );
}

const translationKeys: Record<string, true> = { general: true, sqlEditor: true, table: true, keyboardShortcuts: true };

windowShortcuts();
render(<SettingsPage />);
