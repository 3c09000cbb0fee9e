// The settings window's "AI Provider" tab: the stored providers on the left,
// the selected one's name, key, base URL and models on the right.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useAfterLoad } from "../../shared/after-load";
import { emit } from "../../shared/ipc";
import { useTranslation } from "../../shared/i18n/translation";
import { events } from "../../shared/settings/events";
import { showFailure } from "../../shared/ui/failure";
import { EmptyLogo } from "../../shared/ui/status";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { popupMenu } from "../../shell";
import { SecretField } from "../connection-forms/fields";
import { SplitDirection, SplitPersistence, SplitPin } from "../layout/split-size";
import { SplitView } from "../layout/split-view";
import { ProviderCommands } from "./commands";
import { baseUrlPlaceholder, providerKinds, type ProviderKind } from "./kinds";
import { ModelPicker } from "./model-picker";
import { createPendingWrites } from "./pending-writes";
import { newProviderConfig, readProvider, type Provider, type ProviderModel } from "./provider-record";

export function useContextDelete(onDelete: () => void, enabled = true) {
  const { t } = useTranslation();
  return (e: React.MouseEvent) => {
    e.preventDefault();
    void popupMenu([{ id: 1, label: t("delete"), enabled, separator: false }]).then((id) => { if (id === 1) onDelete(); }, () => undefined);
  };
}

function ProviderRow({ p, selected, onSelect, onDelete }: { p: Provider; selected: boolean; onSelect(): void; onDelete(): void }): ReactNode {
  return (
    <button type="button" className={selected ? "ai-list-item active" : "ai-list-item"} data-testid="provider-item"
      onClick={onSelect} onContextMenu={useContextDelete(onDelete)}>{p.name}</button>
  );
}

function ModelRows({ models, onChange }: { models: ProviderModel[]; onChange(models: ProviderModel[]): void }): ReactNode {
  const { t } = useTranslation();
  if (models.length === 0) return <div className="settings-muted" data-testid="no-models">{t("noModels")}</div>;
  const set = (i: number, change: Partial<ProviderModel>) => onChange(models.map((m, j) => (j === i ? { ...m, ...change } : m)));
  return (
    <div className="ai-models-grid" data-testid="provider-models">
      <div className="transform-header">{t("name")}</div><div className="transform-header">{t("modelIdLabel")}</div><div />
      {models.map((m, i) => (
        <div key={i} className="transform-row">
          <input className="settings-input" placeholder={t("displayNameLabel")} value={m.name} onChange={(e) => set(i, { name: e.target.value })} />
          <input className="settings-input" placeholder={t("modelIdLabel")} value={m.id} onChange={(e) => set(i, { id: e.target.value })} />
          <button type="button" className="icon-button" title={t("delete")} onClick={() => onChange(models.filter((_, j) => j !== i))}>✕</button>
        </div>
      ))}
    </div>
  );
}

export function ProvidersTab(): ReactNode {
  const { t } = useTranslation();
  const [list, setList] = useState<Provider[]>([]);
  const [selected, setSelected] = useState<number | null>(null);
  const [picker, setPicker] = useState(false);
  const [newMenu, setNewMenu] = useState(false);
  const newHolder = useRef<HTMLDivElement>(null);
  useDismiss(newHolder, newMenu, useCallback(() => setNewMenu(false), []));
  const writes = useMemo(() => createPendingWrites<Provider>((p) => ProviderCommands.updateProvider(p),
    () => emit(events.refreshAiModels), (e) => showFailure("saveFailed", e)), []);

  const { track, afterLoad } = useAfterLoad();
  useEffect(() => {
    track(ProviderCommands.providerList().then((l) => setList(l.flatMap((x) => readProvider(x) ?? [])), () => undefined));
    return () => void writes.flush();
  }, [writes, track]);

  const edit = (p: Provider) => {
    setList((l) => l.map((x) => (x.id === p.id ? p : x)));
    writes.edit(p);
  };

  const create = async (kind: ProviderKind) => {
    setNewMenu(false);
    const record = { name: kind, config: newProviderConfig(kind), models: [] };
    await afterLoad();
    try {
      const id = await ProviderCommands.createProvider(record);
      setList((l) => [...l, { id, ...record }]);
      setSelected(id);
      setPicker(false);
    } catch (e) {
      showFailure("createFailed", e);
    }
  };

  const remove = async (p: Provider) => {
    writes.drop(p.id);
    try {
      await ProviderCommands.deleteProvider(p.id);
      setList((l) => l.filter((x) => x.id !== p.id));
      if (selected === p.id) setSelected(null);
      writes.announceSoon();
    } catch (e) {
      showFailure("deleteFailed", e);
    }
  };

  const current = list.find((p) => p.id === selected) ?? null;
  const left = (
    <div className="ai-list">
      <div className="ai-new" ref={newHolder}>
        <button type="button" className="button" data-testid="new-provider" aria-expanded={newMenu} onClick={() => setNewMenu(!newMenu)}>{t("newProvider")}</button>
        {newMenu ? (
          <div className="ai-new-menu" role="menu" data-popover>
            {providerKinds.map((k) => (
              <button key={k} type="button" role="menuitem" className={k === "OpenAI Compatible" ? "separated" : undefined} onClick={() => void create(k)}>{k}</button>
            ))}
          </div>
        ) : null}
      </div>
      {list.length === 0 ? <div className="settings-muted">{t("noProvider")}</div> : null}
      {list.map((p) => <ProviderRow key={p.id} p={p} selected={p.id === selected} onSelect={() => { setSelected(p.id); setPicker(false); }} onDelete={() => void remove(p)} />)}
    </div>
  );
  const right = current === null ? <div className="ai-editor-empty"><EmptyLogo /></div> : (
    <div className="ai-editor" data-testid="provider-editor">
      <label className="ai-field"><span>{t("name")}</span>
        <input className="settings-input" aria-label={t("name")} value={current.name} onChange={(e) => edit({ ...current, name: e.target.value })} /></label>
      <label className="ai-field"><span>{t("apiKeyLabel")}</span>
        <SecretField label={t("apiKeyLabel")} value={current.config.apiKey} onChange={(v) => edit({ ...current, config: { ...current.config, apiKey: v ?? "" } })} /></label>
      <label className="ai-field"><span>{t("baseUrlLabel")}</span>
        <input className="settings-input" aria-label={t("baseUrlLabel")} placeholder={baseUrlPlaceholder(current.config.type)} value={current.config.baseURL}
          onChange={(e) => edit({ ...current, config: { ...current.config, baseURL: e.target.value } })} /></label>
      <div className="ai-field"><span>{t("modelsLabel")}</span>
        <div className="ai-models">
          <button type="button" className="icon-button" data-testid="add-model" onClick={() => setPicker(!picker)}>+</button>
          {picker ? (
            <ModelPicker key={current.id} provider={current} onClose={() => setPicker(false)} onChange={(models) => edit({ ...current, models })}
              resolveKey={async () => { await writes.flush(); return ProviderCommands.providerResolveSecret(current.id); }} />
          ) : null}
          <ModelRows models={current.models} onChange={(models) => edit({ ...current, models })} />
        </div>
      </div>
    </div>
  );
  return (
    <div className="ai-tab">
      <SplitView id="provider" direction={SplitDirection.Horizontal} pin={SplitPin.First} persistent={SplitPersistence.Permanent}
        defaultPinSize={200} minPinSize={180} maxPinSize={360} first={left} last={right} />
    </div>
  );
}
