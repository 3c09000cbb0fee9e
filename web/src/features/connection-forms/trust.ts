// Connections that came from outside (an imported file or URL) may hold
// "exec:" or "file:" references. Such a connection is marked when it is
// imported, and before its first Test or Connect the user confirms the
// references once; importing a stranger's file must not run a command or
// read a local file by itself. Stored connections keep the mark in their
// per-connection storage; an unsaved import carries it in the page.
import { t } from "../../shared/i18n/translation";
import { showMessageBox } from "../../shared/ui/message-box";
import { formCommands } from "./commands";
import type { ConnectionItem } from "../kinds/rows/connection-options";
import { riskyReferences } from "./secrets";
import { ft } from "../kinds/rows/form-texts";

const MARK = "unconfirmedSecretReferences";

export async function markImported(cid: string, item: Pick<ConnectionItem, "config">): Promise<void> {
  if (riskyReferences(item.config).length === 0) return;
  await formCommands.setStorage(cid, MARK, "true");
}

async function isMarked(cid: string): Promise<boolean> {
  if (cid === "") return false;
  try {
    return (await formCommands.getStorage(cid, MARK)) !== null;
  } catch {
    return true; // unknown: ask rather than run
  }
}

function ask(references: string[]): Promise<boolean> {
  return new Promise((resolve) => {
    showMessageBox(
      ft("confirmReferencesTitle"),
      `${ft("confirmReferencesMessage")}\n\n${references.join("\n")}`,
      "warning",
      { label: t("allow"), primary: true, onClick: () => resolve(true) },
      // The box runs onClose before an action's onClick; a refusal must not win that race.
      () => queueMicrotask(() => resolve(false)),
    );
  });
}

/**
 * True when the connection may be tested or opened: it holds no command or
 * file reference, was not imported, or the user allows it now. An allowed
 * stored connection loses its mark.
 */
export async function confirmSecretReferences(item: ConnectionItem, importedUnsaved = false): Promise<boolean> {
  const references = riskyReferences(item.config);
  if (references.length === 0) return true;
  if (!importedUnsaved && !(await isMarked(item.cid))) return true;
  if (!(await ask(references))) return false;
  if (item.cid !== "") await formCommands.deleteStorage(item.cid, MARK).catch(() => undefined);
  return true;
}

/** A duplicate of a marked connection is marked too. */
export async function copyMark(fromCid: string, toCid: string): Promise<void> {
  if (await isMarked(fromCid)) await formCommands.setStorage(toCid, MARK, "true");
}
