// Test, Save and Connect under the form. Test answers for the configuration
// as it is now: every edit starts a new generation, and a reply for an older
// one is dropped without a word.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { errorText } from "../../shared/ipc";
import { useTranslation, t } from "../../shared/i18n/translation";
import { showMessageBox } from "../../shared/ui/message-box";
import { formCommands } from "./commands";
import type { ConnectionItem } from "../kinds/rows/connection-options";
import { confirmSecretReferences } from "./trust";

export interface FooterProps {
  item: ConnectionItem;
  /** Stores the item (create or update) and answers the stored item; rejects with the error. */
  save: (item: ConnectionItem) => Promise<ConnectionItem>;
  /** The same, for an item whose references the user has just confirmed (no import mark is kept). */
  saveConfirmed: (item: ConnectionItem) => Promise<ConnectionItem>;
  /** Opens the stored item in its database window. */
  open: (item: ConnectionItem) => Promise<void>;
  /** The item came from an import and its references are not confirmed yet. */
  imported: boolean;
  onConfirmed: () => void;
}

export function FormFooter({ item, save, saveConfirmed, open, imported, onConfirmed }: FooterProps): ReactNode {
  const { t: tr } = useTranslation();
  const [testing, setTesting] = useState(false);
  const [saved, setSaved] = useState(false);
  const generation = useRef(0);
  const configText = JSON.stringify(item.config);
  useEffect(() => {
    generation.current += 1;
    setTesting(false);
  }, [configText]);
  useEffect(() => {
    if (!saved) return;
    const timer = setTimeout(() => setSaved(false), 1500);
    return () => clearTimeout(timer);
  }, [saved]);

  const confirmed = async () => {
    if (!(await confirmSecretReferences(item, imported))) return false;
    onConfirmed();
    return true;
  };

  const test = async () => {
    if (!(await confirmed())) return;
    const mine = ++generation.current;
    setTesting(true);
    try {
      const reply = await formCommands.test(item.config);
      if (mine !== generation.current) return;
      if (reply === null) showMessageBox(t("success"), t("connectionSuccess"), "success");
      else showMessageBox(t("connectionSuccess"), String(reply), "success");
    } catch (error) {
      if (mine !== generation.current) return;
      showMessageBox(t("error"), errorText(error), "error");
    } finally {
      if (mine === generation.current) setTesting(false);
    }
  };

  const onSave = async () => {
    try {
      await save(item);
      setSaved(true);
    } catch (error) {
      showMessageBox(t("saveFailed"), errorText(error), "error");
    }
  };

  const onConnect = async () => {
    if (!(await confirmed())) return;
    let stored: ConnectionItem;
    try {
      stored = await saveConfirmed(item);
    } catch (error) {
      showMessageBox(t("saveFailed"), errorText(error), "error");
      return;
    }
    await open(stored);
  };

  return (
    <div className="form-footer">
      <button type="button" className="button" disabled={testing} aria-busy={testing} onClick={() => void test()}>
        {testing ? <span className="spinner" aria-hidden="true" /> : null}{tr("test")}
      </button>
      <button type="button" className="button" disabled={saved} data-saved={saved} onClick={() => void onSave()}>
        {saved ? <span aria-hidden="true">✓ </span> : null}{tr("save")}
      </button>
      <button type="button" className="button primary" onClick={() => void onConnect()}>{tr("connect")}</button>
    </div>
  );
}
