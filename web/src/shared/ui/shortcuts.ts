// Window shortcuts of the connections, settings and backup pages:
// Ctrl+W closes the window, Ctrl+N shows the connections window (Cmd on macOS, never with Shift).
import { currentWindow } from "../../shell";
import { showConnectionsWindow } from "../commands";
import { keyCombination } from "./view-keys";

export function windowShortcuts(): () => void {
  const onKey = (e: KeyboardEvent) => {
    const combination = keyCombination(e);
    if (combination === "Ctrl+W") {
      e.preventDefault();
      void currentWindow.close().catch(() => undefined);
    } else if (combination === "Ctrl+N") {
      e.preventDefault();
      void showConnectionsWindow().catch(() => undefined);
    }
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}
