// The floating commit bar while grid edits are pending: View SQL, Discard
// Changes, and Commit, which sends every statement in one transaction; a
// failure keeps the pending edits and shows the error.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { StatementView } from "./statement-view";
import { useDismiss } from "../../shared/ui/use-dismiss";
import type { DatabaseClient } from "../dialect";
import { errorText } from "../../shared/ipc";
import { t } from "../../shared/i18n/translation";
import { showMessageBox } from "../../shared/ui/message-box";
import { BusyLabel } from "../../shared/ui/busy-label";
import type { CommitPlan } from "./edit-values";

export function CommitCard(props: {
  plan: CommitPlan | { error: string };
  client: DatabaseClient;
  onDiscard(): void;
  /** The transaction succeeded. */
  onCommitted(): void;
}): ReactNode {
  const [running, setRunning] = useState(false);
  const [sqlShown, setSqlShown] = useState(false);
  const sqlHolder = useRef<HTMLSpanElement>(null);
  useDismiss(sqlHolder, sqlShown, useCallback(() => setSqlShown(false), []));
  const plan = props.plan;
  const failed = "error" in plan;
  const tooltip = failed ? plan.error : plan.messages.join("\n");
  const commit = async () => {
    if (failed || running) return;
    setRunning(true);
    try {
      await props.client.transaction(plan.statements);
      props.onCommitted();
    } catch (e) {
      showMessageBox(t("error"), errorText(e), "error");
    } finally {
      setRunning(false);
    }
  };
  return (
    <div className="table-commit-card" data-testid="commit-card">
      <span className="query-tab-menu" ref={sqlHolder}>
        <button className="query-tab-button" title={t("viewSQL")} data-testid="commit-view-sql" onClick={() => setSqlShown(!sqlShown)}>{t("viewSQL")}</button>
        {sqlShown ? (
          <div data-popover className="query-tab-popover table-sql-popover" data-testid="commit-sql" style={{ bottom: 36, top: "auto", left: 0, right: "auto" }}>
            {failed ? <pre className="error-text selectable">{plan.error}</pre> : <StatementView sql={plan.statements.join("\n")} />}
          </div>
        ) : null}
      </span>
      <button className="query-tab-button" data-testid="commit-discard" disabled={running} onClick={props.onDiscard}>{t("discardChanges")}</button>
      <button
        className={`query-tab-button ${failed ? "query-tab-stop" : "query-tab-run"}`}
        data-testid="commit-button"
        title={tooltip}
        aria-disabled={failed}
        onClick={() => void commit()}
      ><BusyLabel busy={running}>{failed ? "!" : "✓"}</BusyLabel></button>
    </div>
  );
}
