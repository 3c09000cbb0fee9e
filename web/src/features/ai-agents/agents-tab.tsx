// The settings window's "AI Agent" tab: the built-in agent (read-only) and the
// stored ones, each with its name and instructions.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { useAfterLoad } from "../../shared/after-load";
import { emit } from "../../shared/ipc";
import { useTranslation } from "../../shared/i18n/translation";
import { events } from "../../shared/settings/events";
import { showFailure } from "../../shared/ui/failure";
import { EmptyLogo } from "../../shared/ui/status";
import { createPendingWrites } from "../ai-providers/pending-writes";
import { useContextDelete } from "../ai-providers/providers-tab";
import { SplitDirection, SplitPersistence, SplitPin } from "../layout/split-size";
import { SplitView } from "../layout/split-view";
import { builtinAgent, BUILTIN_AGENT_ID, NEW_AGENT_INSTRUCTIONS } from "./builtin-agent";
import { AgentCommands, type AgentItem } from "./commands";

function AgentRow({ a, selected, onSelect, onDelete }: { a: AgentItem; selected: boolean; onSelect(): void; onDelete(): void }): ReactNode {
  const { t } = useTranslation();
  return (
    <button type="button" className={selected ? "ai-list-item active" : "ai-list-item"} data-testid="agent-item" onClick={onSelect}
      onContextMenu={useContextDelete(onDelete, a.id !== BUILTIN_AGENT_ID)}>
      ✦ {a.name}{a.id === BUILTIN_AGENT_ID ? <span className="ai-badge">{t("defaultBadge")}</span> : null}
    </button>
  );
}

export function AgentsTab(): ReactNode {
  const { t } = useTranslation();
  const [list, setList] = useState<AgentItem[]>([]);
  const [selected, setSelected] = useState<number | null>(null);
  const writes = useMemo(() => createPendingWrites<AgentItem>((a) => AgentCommands.updateAgent(a.id, a.name, a.instructions),
    () => emit(events.refreshAgents), (e) => showFailure("saveFailed", e)), []);

  const { track, afterLoad } = useAfterLoad();
  useEffect(() => {
    track(AgentCommands.agentList().then(setList, () => undefined));
    return () => void writes.flush();
  }, [writes, track]);

  const edit = (a: AgentItem) => {
    if (a.id === BUILTIN_AGENT_ID) return;
    setList((l) => l.map((x) => (x.id === a.id ? a : x)));
    writes.edit(a);
  };
  const create = async () => {
    await afterLoad();
    try {
      const id = await AgentCommands.createAgent("Untitled", "");
      setList((l) => [...l, { id, name: "Untitled", instructions: NEW_AGENT_INSTRUCTIONS }]);
      setSelected(id);
    } catch (e) {
      showFailure("createFailed", e);
    }
  };
  const remove = async (a: AgentItem) => {
    if (a.id === BUILTIN_AGENT_ID) return;
    writes.drop(a.id);
    try {
      await AgentCommands.deleteAgent(a.id);
      setList((l) => l.filter((x) => x.id !== a.id));
      if (selected === a.id) setSelected(null);
      writes.announceSoon();
    } catch (e) {
      showFailure("deleteFailed", e);
    }
  };

  const all = [builtinAgent, ...list];
  const current = all.find((a) => a.id === selected) ?? null;
  const fixed = current?.id === BUILTIN_AGENT_ID;
  const left = (
    <div className="ai-list">
      <div className="ai-new"><button type="button" className="button" data-testid="new-agent" onClick={() => void create()}>{t("newAgent")}</button></div>
      {all.map((a) => <AgentRow key={a.id} a={a} selected={a.id === selected} onSelect={() => setSelected(a.id)} onDelete={() => void remove(a)} />)}
    </div>
  );
  const right = current === null ? <div className="ai-editor-empty"><EmptyLogo /></div> : (
    <div className="ai-editor" data-testid="agent-editor">
      <label className="ai-field"><span>{t("name")}</span>
        <input className="settings-input" aria-label={t("name")} disabled={fixed} value={current.name} onChange={(e) => edit({ ...current, name: e.target.value })} /></label>
      <label className="ai-field ai-field-tall"><span>{t("instructionsLabel")}</span>
        <textarea className="settings-input ai-instructions" aria-label={t("instructionsLabel")} disabled={fixed} placeholder={NEW_AGENT_INSTRUCTIONS}
          value={current.instructions} onChange={(e) => edit({ ...current, instructions: e.target.value })} /></label>
    </div>
  );
  return (
    <div className="ai-tab">
      <SplitView id="agent" direction={SplitDirection.Horizontal} pin={SplitPin.First} persistent={SplitPersistence.Permanent}
        defaultPinSize={200} minPinSize={180} maxPinSize={360} first={left} last={right} />
    </div>
  );
}
