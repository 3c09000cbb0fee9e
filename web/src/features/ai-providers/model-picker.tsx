// The "+" panel of a provider's models: the service's list (fetched while the
// panel is open, cached per configuration), searched by name, ticked into the
// provider's list; and the custom row.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { errorText } from "../../shared/ipc";
import { httpFetch } from "../../shell";
import { useFuzzyFilter } from "../fuzzy-filter";
import { byName, listModels } from "./model-listing";
import type { Provider, ProviderModel } from "./provider-record";

const cache = new Map<string, ProviderModel[]>();

export function ModelPicker({ provider, resolveKey, onChange, onClose }: {
  provider: Provider;
  /** The key as the back end resolves it from the stored record (written first). */
  resolveKey(): Promise<string>;
  onChange(models: ProviderModel[]): void;
  onClose(): void;
}): ReactNode {
  const { t } = useTranslation();
  const cacheKey = JSON.stringify([provider.id, provider.config]);
  const [models, setModels] = useState<ProviderModel[] | null>(cache.get(cacheKey) ?? null);
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [search, setSearch] = useState("");
  const [query, setQuery] = useState("");

  useEffect(() => {
    const timer = setTimeout(() => setQuery(search), 200);
    return () => clearTimeout(timer);
  }, [search]);

  useEffect(() => {
    if (cache.has(cacheKey) && attempt === 0) return;
    const abort = new AbortController();
    setError(null);
    setModels(null);
    void (async () => {
      try {
        const key = await resolveKey();
        const list = byName(await listModels(provider.config, key, httpFetch, abort.signal));
        cache.set(cacheKey, list);
        if (!abort.signal.aborted) setModels(list);
      } catch (e) {
        if (!abort.signal.aborted) setError(errorText(e));
      }
    })();
    return () => abort.abort();
  }, [cacheKey, attempt]); // eslint-disable-line react-hooks/exhaustive-deps

  const shown = useFuzzyFilter(models ?? [], query, (m) => m.name);
  const has = (id: string) => provider.models.some((m) => m.id === id);
  const tick = (m: ProviderModel, on: boolean) =>
    onChange(on ? [...provider.models, { id: m.id, name: m.name }] : provider.models.filter((x) => x.id !== m.id));

  return (
    <div className="model-picker" data-testid="model-picker">
      <div className="model-picker-search">
        <input className="settings-input" autoFocus value={search} onChange={(e) => setSearch(e.target.value)} aria-label={t("search")} />
        {models === null || error !== null ? (
          <button type="button" className="icon-button" data-testid="model-refresh" onClick={() => setAttempt((n) => n + 1)}>
            {models === null && error === null ? <span className="spinner" /> : "↻"}
          </button>
        ) : null}
        <button type="button" className="icon-button" onClick={onClose}>✕</button>
      </div>
      {error !== null ? <div className="model-picker-error" data-testid="model-error">{error}</div> : null}
      <div className="model-picker-list">
        {models !== null && shown.length === 0 ? <div className="settings-muted">{t("noSearchResult")}</div> : null}
        {shown.map((m) => (
          <label key={m.id} className="model-picker-row" data-testid="model-option">
            <span className="model-picker-name">{m.name}</span>
            <span className="settings-muted">{m.id}</span>
            <input type="checkbox" checked={has(m.id)} onChange={(e) => tick(m, e.target.checked)} />
          </label>
        ))}
        <button type="button" className="model-picker-row custom" onClick={() => { onChange([...provider.models, { name: "", id: "" }]); onClose(); }}>
          <span className="model-picker-name">{t("customModel")}</span>
          <span className="settings-muted">{t("customModelHint")}</span>
        </button>
      </div>
    </div>
  );
}
