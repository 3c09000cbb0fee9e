// The one rename dialog of the sidebar: a field that starts with the current
// name; an unchanged name just closes it, a failed rename keeps it open.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { createStore, useStore } from "../../shared/store";
import { showFailure } from "../../shared/ui/failure";

interface RenameRequest { name: string; rename: (newName: string) => Promise<unknown>; then: (newName: string) => void }

const request = createStore<RenameRequest | null>(null);

export function showRenameDialog(name: string, rename: (newName: string) => Promise<unknown>, then: (newName: string) => void = () => undefined): void {
  request.set({ name, rename, then });
}

export function RenameDialogHost(): ReactNode {
  const open = useStore(request);
  const { t } = useTranslation();
  const [value, setValue] = useState("");
  const [busy, setBusy] = useState(false);
  useEffect(() => { setValue(open?.name ?? ""); setBusy(false); }, [open]);
  if (!open) return null;
  const close = () => { if (!busy) request.set(null); };
  const submit = async () => {
    if (value === open.name) { request.set(null); return; }
    setBusy(true);
    try {
      await open.rename(value);
    } catch (error) {
      setBusy(false);
      showFailure("error", error);
      return;
    }
    request.set(null);
    open.then(value);
  };
  return (
    <div className="ws-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <form className="ws-dialog" role="dialog" aria-label={t("rename")} onSubmit={(e) => { e.preventDefault(); void submit(); }}
        onKeyDown={(e) => e.key === "Escape" && close()}>
        <div className="ws-dialog-title">{t("rename")}</div>
        <input className="form-input" autoFocus value={value} placeholder={open.name} spellCheck={false} onChange={(e) => setValue(e.target.value)} />
        <div className="ws-dialog-buttons">
          <button type="submit" className="button primary" disabled={busy}>{busy ? <span className="spinner" /> : null}{t("ok")}</button>
        </div>
      </form>
    </div>
  );
}
