// The database window's keys (all with Ctrl, Command on macOS; Alt is not
// looked at, Shift is: Ctrl+Shift+F and Ctrl+Shift+R are the sidebar's, Ctrl+I
// the table view's). Digits and brackets go by their place on the keyboard, so
// they work on layouts that type them with Shift or AltGr.
import { currentWindow, platform } from "../../shell";
import { showConnectionsWindow } from "../../shared/commands";
import { commandSearchOpen, toggleChatPanel } from "../workspace-state/page-state";
import { TabStep, type TabStore } from "../workspace-state/tab-store";

export function workspaceKeyHandler(tabs: TabStore, mac = platform() === "macos") {
  return (e: KeyboardEvent): void => {
    if (!(mac ? e.metaKey : e.ctrlKey)) return;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    const code = e.code;
    let handled = true;
    if (key === "w" && e.shiftKey) tabs.resetTabs();
    else if (key === "w") {
      const active = tabs.get().activeTab;
      if (active) tabs.closeTab(active);
      else void currentWindow.close().catch(() => undefined);
    } else if (key === "n" && !e.shiftKey) void showConnectionsWindow().catch(() => undefined);
    else if (key === "i" && e.shiftKey) toggleChatPanel();
    else if (!e.shiftKey && (code === "BracketLeft" || key === "[")) tabs.switchTabTo(TabStep.Prev);
    else if (!e.shiftKey && (code === "BracketRight" || key === "]")) tabs.switchTabTo(TabStep.Next);
    else if (!e.shiftKey && /^Digit[1-9]$/.test(code)) tabs.switchTabTo(Number(code.slice(5)));
    else if (key === "p" && !e.shiftKey) commandSearchOpen.set(true);
    else handled = false;
    if (handled) e.preventDefault();
  };
}
