// Window shortcuts of the connections, settings and backup pages:
// Ctrl+W closes the window, Ctrl+N shows the connections window (Cmd on macOS, never with Shift).
import { currentWindow, platform } from "../../shell";
import { showConnectionsWindow } from "../commands";

export function windowShortcuts(): () => void {
  const mac = platform() === "macos";
  const onKey = (e: KeyboardEvent) => {
    const modifier = mac ? e.metaKey : e.ctrlKey;
    if (!modifier || e.shiftKey || e.altKey) return;
    const key = e.key.toLowerCase();
    if (key === "w") {
      e.preventDefault();
      void currentWindow.close().catch(() => undefined);
    } else if (key === "n") {
      e.preventDefault();
      void showConnectionsWindow().catch(() => undefined);
    }
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}
