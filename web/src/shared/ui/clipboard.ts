import { clipboard, opener } from "../../shell";
import { t } from "../i18n/translation";
import { showMessageBox } from "./message-box";

/** Copies through the web view's clipboard, falling back to the shell's when that fails. */
export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    await clipboard.writeText(text);
  }
}

/** Opens a link in the system's browser; a failure is shown unless the caller asks for silence. */
export async function openUrl(url: string, silent = false): Promise<void> {
  try {
    await opener.openUrl(url);
  } catch {
    if (!silent) showMessageBox(t("openUrlFailed"), url, "error");
  }
}
