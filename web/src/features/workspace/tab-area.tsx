// The tab strip and the panels under it: every open tab's panel stays mounted
// under its key (hidden ones keep their state); only the active one shows.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { useStore } from "../../shared/store";
import { showContextMenu } from "../../shared/ui/context-menu";
import { EmptyLogo } from "../../shared/ui/status";
import { shortcutLabel } from "../keyboard-shortcuts/shortcut-label";
import { TabPanel } from "./tab-panels";
import { TabIcon } from "./tab-icon";
import { sameTab, tabKey, tabStore, TabKind, type TabData } from "../workspace-state/tab-store";
import { tabTitle, tabTitleIsAName, tabTooltip } from "./tab-titles";

export function TabArea(): ReactNode {
  const { t } = useTranslation();
  const { tabsData, activeTab } = useStore(tabStore);
  const strip = useRef<HTMLDivElement>(null);
  const dragged = useRef<number | null>(null);
  const [, redraw] = useState(0);

  useEffect(() => {
    if (!activeTab) return;
    strip.current?.querySelector<HTMLElement>(`[data-key="${CSS.escape(tabKey(activeTab))}"]`)?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [activeTab]);

  if (!activeTab) return <div className="ws-tab-area empty"><EmptyLogo /></div>;

  const openMenu = (tab: TabData) => {
    tabStore.setActiveTab(tab);
    showContextMenu([
      { label: t("close"), onClick: () => tabStore.closeTab(tab) },
      { label: t("closeAllTab"), onClick: () => tabStore.resetTabs() },
      { label: t("closeOtherTabs"), disabled: tabStore.get().tabsData.length <= 1, onClick: () => tabStore.closeOtherTabs(tab) },
    ]);
  };

  return (
    <div className="ws-tab-area">
      <div className="ws-tab-strip" ref={strip} role="tablist"
        onWheel={(e) => { if (strip.current && e.deltaY) strip.current.scrollLeft += e.deltaY; }}>
        {tabsData.map((tab, i) => {
          const active = sameTab(tab, activeTab);
          const tooltip = i < 9 ? tabTooltip(tab) + shortcutLabel("", ["Ctrl", String(i + 1)]) : tabTooltip(tab);
          return (
            <div key={tabKey(tab)} data-key={tabKey(tab)} role="tab" aria-selected={active} title={tooltip} draggable
              className={`ws-tab${active ? " active" : ""}${tab.type === TabKind.Edit ? " edit" : ""}`}
              onMouseDown={(e) => {
                if (e.button === 1) { e.preventDefault(); tabStore.closeTab(tab); } else tabStore.setActiveTab(tab);
              }}
              onContextMenu={(e) => { e.preventDefault(); openMenu(tab); }}
              onDragStart={() => { dragged.current = i; }}
              onDragOver={(e) => {
                e.preventDefault();
                const from = dragged.current;
                if (from === null || from === i) return;
                const list = [...tabStore.get().tabsData];
                const [moved] = list.splice(from, 1);
                list.splice(i, 0, moved!);
                dragged.current = i;
                tabStore.setTabsData(list);
                redraw((n) => n + 1);
              }}
              onDragEnd={() => { dragged.current = null; }}>
              <TabIcon tab={tab} />
              <span className="ws-tab-title" translate={tabTitleIsAName(tab) ? "no" : undefined}>{tabTitle(tab)}</span>
              <button className="ws-tab-close" title={shortcutLabel(t("close"), ["Ctrl", "W"])} aria-label={t("close")}
                onMouseDown={(e) => e.stopPropagation()} onClick={() => tabStore.closeTab(tab)}>×</button>
            </div>
          );
        })}
      </div>
      <div className="ws-tab-panels">
        {tabsData.map((tab) => <TabPanel key={tabKey(tab)} tab={tab} hidden={!sameTab(tab, activeTab)} />)}
      </div>
    </div>
  );
}
