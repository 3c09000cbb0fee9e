// "New Schema" / "New Database": a name, the SQL it makes, and Create.
import { useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { createStore, useStore } from "../../shared/store";
import { showFailure } from "../../shared/ui/failure";
import { databaseClient } from "../dialect";

interface NewObjectRequest { title: string; sqlOf: (name: string) => string; done: (name: string | null) => void }

const request = createStore<NewObjectRequest | null>(null);

export function showNewObjectDialog(title: string, sqlOf: (name: string) => string): Promise<string | null> {
  return new Promise((done) => request.set({ title, sqlOf, done }));
}

export function NewObjectDialogHost(): ReactNode {
  const open = useStore(request);
  return open ? <NewObjectDialog key={open.title + Math.random()} open={open} /> : null;
}

function NewObjectDialog({ open }: { open: NewObjectRequest }): ReactNode {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [showSql, setShowSql] = useState(false);
  const sql = (() => { try { return open.sqlOf(name); } catch (e) { return String(e); } })();
  const close = () => { if (busy) return; request.set(null); open.done(null); };
  const create = async () => {
    setBusy(true);
    try {
      await databaseClient.execute(open.sqlOf(name));
    } catch (error) {
      setBusy(false);
      showFailure("error", error);
      return;
    }
    request.set(null);
    open.done(name);
  };
  return (
    <div className="ws-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <form className="ws-dialog" role="dialog" aria-label={open.title} onSubmit={(e) => { e.preventDefault(); void create(); }}
        onKeyDown={(e) => e.key === "Escape" && close()}>
        <div className="ws-dialog-title">{open.title}</div>
        <label className="ws-field-label">{t("name")}
          <input className="form-input" autoFocus value={name} spellCheck={false} onChange={(e) => setName(e.target.value)} />
        </label>
        {showSql ? <pre className="ws-sql-preview selectable">{sql}</pre> : null}
        <div className="ws-dialog-buttons">
          <button type="button" className="button" onClick={() => setShowSql(!showSql)}>{t("viewSQL")}</button>
          <button type="submit" className="button primary" disabled={busy}>{busy ? <span className="spinner" /> : null}{t("create")}</button>
        </div>
      </form>
    </div>
  );
}
