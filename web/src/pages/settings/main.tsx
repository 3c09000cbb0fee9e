import "../../shared/boot/text";
import "../../shared/boot/startup";
import "./settings.css";
import { useEffect, useState, type ReactNode } from "react";
import { AgentsTab } from "../../features/ai-agents/agents-tab";
import { ProvidersTab } from "../../features/ai-providers/providers-tab";
import { EditorTab } from "../../features/editor-settings/editor-tab";
import { GeneralTab } from "../../features/general-settings/general-tab";
import { ShortcutsTab } from "../../features/keyboard-shortcuts/shortcuts-tab";
import { TableTab } from "../../features/table-settings/table-tab";
import { listen } from "../../shared/ipc";
import { useTranslation, type TextKey } from "../../shared/i18n/translation";
import { startupSettingsTab } from "../../shared/page-values";
import { events } from "../../shared/settings/events";
import { render } from "../../shared/startup";
import { windowShortcuts } from "../../shared/ui/shortcuts";
import { CenteredText } from "../../shared/ui/status";
import { TitleBar } from "../../shared/ui/title-bar";
import { TabIcon } from "./tab-icons";

const tabs: ReadonlyArray<{ value: string; label: TextKey | string; content?: () => ReactNode }> = [
  { value: "general", label: "general", content: () => <GeneralTab /> },
  { value: "editor", label: "sqlEditor", content: () => <EditorTab /> },
  { value: "table", label: "table", content: () => <TableTab /> },
  { value: "providers", label: "aiProviderTab", content: () => <ProvidersTab /> },
  { value: "agents", label: "aiAgentTab", content: () => <AgentsTab /> },
  { value: "keyboard-shortcuts", label: "keyboardShortcuts", content: () => <ShortcutsTab /> },
];

const translationKeys: Record<string, true> = { general: true, sqlEditor: true, table: true, keyboardShortcuts: true, aiProviderTab: true, aiAgentTab: true };

function SettingsPage(): ReactNode {
  const { t } = useTranslation();
  const [tab, setTab] = useState(startupSettingsTab);
  useEffect(() => listen<unknown>(events.switchSettingsTab, (payload) => {
    if (typeof payload === "string" && tabs.some((x) => x.value === payload)) setTab(payload);
  }), []);
  const label = (key: string) => (key in translationKeys ? t(key as TextKey) : key);
  const active = tabs.find((x) => x.value === tab);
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
              <TabIcon tab={x.value} active={tab === x.value} />
              {label(x.label)}
            </button>
          ))}
        </nav>
        <main className="content" data-active-tab={tab}>
          {active?.content ? active.content() : <CenteredText>{label(active?.label ?? tab)}</CenteredText>}
        </main>
      </div>
    </>
  );
}

windowShortcuts();
render(<SettingsPage />);
