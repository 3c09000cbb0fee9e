// The connection file: {"version": 1, "connections": [{name, config}, ...]}.
// Export leaves secret values out unless asked; import stores each entry as a
// new connection and marks those that run commands or read files for their secrets.
import { dialog, fs } from "../../shell";
import { errorText } from "../../shared/ipc";
import { t } from "../../shared/i18n/translation";
import { showMessageBox } from "../../shared/ui/message-box";
import { writeFileAndReveal, proposedFileName } from "../../shared/ui/files";
import type { ConnectionItem } from "../kinds/rows/connection-options";
import { withoutSecrets } from "../connection-forms/secrets";
import { ft } from "../kinds/rows/form-texts";
import { markImported } from "../connection-forms/trust";
import { connectionCommands } from "./commands";

const JSON_FILTER = [{ name: "JSON", extensions: ["json"] }];

export function exportText(list: readonly ConnectionItem[], includeSecrets: boolean): string {
  const connections = list.map(({ name, config }) => ({ name, config: includeSecrets ? config : withoutSecrets(config) }));
  return JSON.stringify({ version: 1, connections }, null, 2);
}

/** The entries of a connection file; throws the text to show. */
export function readConnectionFile(text: string): { name: string; config: ConnectionItem["config"] }[] {
  const value: unknown = JSON.parse(text);
  const file = value as { version?: unknown; connections?: unknown } | null;
  if (!file || typeof file !== "object" || file.version !== 1) throw ft("unsupportedFileVersion");
  if (!Array.isArray(file.connections)) return [];
  return file.connections as { name: string; config: ConnectionItem["config"] }[];
}

export async function exportConnections(list: readonly ConnectionItem[], includeSecrets: boolean): Promise<void> {
  let path: string | null;
  try {
    path = await dialog.save({ defaultPath: proposedFileName(`Velmorine-connections-${Date.now()}`, "json"), filters: JSON_FILTER });
  } catch (error) {
    showMessageBox(t("writeFileFailed"), errorText(error), "error");
    return;
  }
  if (path === null) return;
  await writeFileAndReveal(path, exportText(list, includeSecrets));
}

/** Stores the file's connections one after another; those stored before a failure stay. */
export async function importConnections(): Promise<void> {
  let path: string | string[] | null;
  try {
    path = await dialog.open({ multiple: false, directory: false, filters: JSON_FILTER });
  } catch (error) {
    showMessageBox(t("raedFileFailed"), errorText(error), "error");
    return;
  }
  if (typeof path !== "string") return;
  let text: string;
  try {
    text = await fs.readTextFile(path);
  } catch (error) {
    showMessageBox(t("raedFileFailed"), errorText(error), "error");
    return;
  }
  try {
    for (const entry of readConnectionFile(text)) {
      const cid = await connectionCommands.create(entry.name, entry.config);
      await markImported(cid, entry);
    }
  } catch (error) {
    showMessageBox(t("error"), errorText(error), "error");
  }
}
