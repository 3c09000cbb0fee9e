// "Text (Ctrl+Shift+R)": a tooltip with its keys, in the platform's spelling.
// An empty text gives " (Ctrl+3)", which is appended to a tab's tooltip.
import { platform } from "../../shell";

const mac: Record<string, string> = { Ctrl: "⌘", Alt: "⌥", Shift: "⇧", Enter: "Enter" };

export function shortcutLabel(text: string, keys: readonly string[], onMac = platform() === "macos"): string {
  return `${text} (${onMac ? keys.map((k) => mac[k] ?? k).join("") : keys.join("+")})`;
}
