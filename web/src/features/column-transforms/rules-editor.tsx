// The settings window's column transform rules: a grid of table and column
// patterns with their transform. The list is written a second after the last
// edit (then every window reloads it), and checked half a second after it; a
// list the check rejects is shown as typed but not written.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { showFailure } from "../../shared/ui/failure";
import { Tooltip } from "../../shared/ui/tooltip";
import { checkRules, TRANSFORM_KINDS, type TransformKind, type TransformRule } from "./rules";
import { loadRules, saveRules } from "./store";

export const CHECK_DELAY_MS = 500;

export const TRANSFORM_LABELS: Readonly<Record<TransformKind, string>> = {
  MS_TO_UTC: "Timestamp(ms) -> DateTime(UTC)",
  MS_TO_LOCAL: "Timestamp(ms) -> DateTime(Local)",
  S_TO_UTC: "Timestamp(s) -> DateTime(UTC)",
  S_TO_LOCAL: "Timestamp(s) -> DateTime(Local)",
};

const newRule = (): TransformRule => ({ table: "", column: "", type: "MS_TO_UTC" });

function Help({ text }: { text: string }): ReactNode {
  return <Tooltip content={text}><span className="settings-help" aria-label={text}>?</span></Tooltip>;
}

// The list as last edited in this window. Switching tabs remounts the editor,
// and a list that is not stored (the check rejects it, or its save still
// waits) comes back as the user left it rather than as stored.
let edited: TransformRule[] | null = null;

export function TransformRulesEditor(): ReactNode {
  const { t } = useTranslation();
  const [rules, setRules] = useState<TransformRule[] | null>(edited);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => { if (edited === null) void loadRules().then(setRules); }, []);
  useEffect(() => {
    if (rules === null) return;
    const timer = setTimeout(() => setProblem(checkRules(rules)), CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [rules]);

  const change = (next: TransformRule[]) => {
    edited = next;
    setRules(next);
    saveRules(next, (error) => showFailure("saveFailed", error));
  };
  const edit = (index: number, patch: Partial<TransformRule>) => change((rules ?? []).map((r, i) => (i === index ? { ...r, ...patch } : r)));
  const add = () => change([...(rules ?? []), newRule()]);
  const addButton = <button type="button" className="button" data-testid="transform-add" onClick={add}>{t("add")}</button>;

  if (rules === null) return null;
  return (
    <div className="transform-rules" data-testid="transform-rules">
      {rules.length === 0 ? addButton : (
        <>
          <div className="transform-grid">
            <span />
            <span className="transform-header">{t("table")} <Help text={t("transformTableHelp")} /></span>
            <span className="transform-header">{t("column")} <Help text={t("transformColumnHelp")} /></span>
            <span className="transform-header">{t("transform")}</span>
            <span />
            {rules.map((rule, index) => (
              <div key={index} className="transform-row" data-testid="transform-rule">
                <span className="transform-number">{index + 1}.</span>
                <input className="settings-input" aria-label={`${t("table")} ${index + 1}`} spellCheck={false} value={rule.table}
                  onChange={(e) => edit(index, { table: e.target.value })} />
                <input className="settings-input" aria-label={`${t("column")} ${index + 1}`} spellCheck={false} value={rule.column}
                  onChange={(e) => edit(index, { column: e.target.value })} />
                <select aria-label={`Transform ${index + 1}`} value={rule.type} onChange={(e) => edit(index, { type: e.target.value as TransformKind })}>
                  {TRANSFORM_KINDS.map((kind) => <option key={kind} value={kind}>{TRANSFORM_LABELS[kind]}</option>)}
                </select>
                <Tooltip content={t("delete")}>
                  <button type="button" className="icon-button" aria-label={t("delete")} onClick={() => change(rules.filter((_, i) => i !== index))}>×</button>
                </Tooltip>
              </div>
            ))}
          </div>
          {addButton}
        </>
      )}
      {problem !== null ? <div className="transform-problem error-text selectable" role="alert">{problem}</div> : null}
    </div>
  );
}
