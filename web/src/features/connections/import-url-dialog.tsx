// "Import from URL": one text area, pre-filled from the clipboard when that
// holds something shaped like a URL; Import parses it into a new unsaved connection.
import { useEffect, useState, type ReactNode } from "react";
import { clipboard } from "../../shell";
import { errorText } from "../../shared/ipc";
import { t, useTranslation } from "../../shared/i18n/translation";
import { showMessageBox } from "../../shared/ui/message-box";
import type { ConnectionItem } from "../kinds/rows/connection-options";
import { Modal } from "./modal";

/** Clipboard text worth offering: at most 2048 characters, starting with a scheme and a colon. */
export function looksLikeUrl(text: string): boolean {
  return text.length <= 2048 && /^\s*[a-zA-Z0-9-]+:/.test(text);
}

async function clipboardText(): Promise<string> {
  try {
    return await navigator.clipboard.readText();
  } catch {
    return clipboard.readText();
  }
}

export function ImportUrlDialog({ onImported, onClose }: { onImported: (item: ConnectionItem) => void; onClose: () => void }): ReactNode {
  const { t: tr } = useTranslation();
  const [text, setText] = useState("");
  useEffect(() => {
    let live = true;
    clipboardText().then((value) => {
      if (live && typeof value === "string" && looksLikeUrl(value)) setText((old) => (old === "" ? value : old));
    }, () => undefined);
    return () => { live = false; };
  }, []);
  const submit = async () => {
    try {
      // Loaded on first use: most sessions never import a URL.
      const { parseConnectionURL } = await import("../connection-urls/connection-url");
      onImported(await parseConnectionURL(text));
      onClose();
    } catch (error) {
      showMessageBox(t("error"), errorText(error), "error");
    }
  };
  return (
    <Modal title={tr("importFromURL")} onClose={onClose} testId="import-url-dialog">
      <textarea className="form-input font-mono" rows={5} aria-label={tr("importFromURL")} autoFocus spellCheck={false}
        placeholder="postgresql://user@localhost:5432/database" value={text} onChange={(e) => setText(e.target.value)} />
      <div className="modal-buttons">
        <button type="button" className="button primary" disabled={text === ""} onClick={() => void submit()}>{tr("import")}</button>
      </div>
    </Modal>
  );
}
