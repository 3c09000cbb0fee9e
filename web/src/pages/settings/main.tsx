import "../../shared/boot/text";
import "../../shared/boot/startup";
import { useEffect, useState, type ReactNode } from "react";
import { GeneralTab } from "../../features/general-settings/general-tab";
import { listen } from "../../shared/ipc";
import { useTranslation, type TextKey } from "../../shared/i18n/translation";
import { startupSettingsTab } from "../../shared/page-values";
import { events } from "../../shared/settings/events";
import { render } from "../../shared/startup";
import { windowShortcuts } from "../../shared/ui/shortcuts";
import { CenteredText } from "../../shared/ui/status";
import { TitleBar } from "../../shared/ui/title-bar";

const tabs: ReadonlyArray<{ value: string; label: TextKey | string }> = [
  { value: "general", label: "general" },
  { value: "editor", label: "sqlEditor" },
  { value: "table", label: "table" },
  { value: "providers", label: "AI Provider" },
  { value: "agents", label: "AI Agent" },
  { value: "keyboard-shortcuts", label: "keyboardShortcuts" },
];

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
