// A provider as the local store keeps it: the page owns the shape, the store
// keeps it unchanged. Records read back are checked field by field; a field of
// the wrong kind reads as its empty value rather than failing the whole list.
import { isProviderKind, type ProviderKind } from "./kinds";

export interface ProviderModel { id: string; name: string }
export interface ProviderConfig { type: ProviderKind; baseURL: string; apiKey: string }
export interface Provider { id: number; name: string; config: ProviderConfig; models: ProviderModel[] }

const text = (v: unknown): string => (typeof v === "string" ? v : "");

export function readProvider(raw: { id: number; name: string; config: unknown; models: unknown }): Provider | null {
  const c = (typeof raw.config === "object" && raw.config !== null ? raw.config : {}) as Record<string, unknown>;
  if (!isProviderKind(c.type)) return null;
  const models = Array.isArray(raw.models)
    ? raw.models.filter((m): m is Record<string, unknown> => typeof m === "object" && m !== null)
        .map((m) => ({ id: text(m.id), name: text(m.name) }))
    : [];
  return { id: raw.id, name: raw.name, config: { type: c.type, baseURL: text(c.baseURL), apiKey: text(c.apiKey) }, models };
}

export const newProviderConfig = (type: ProviderKind): ProviderConfig => ({ type, baseURL: "", apiKey: "" });

/** The providers a chat can use: models without id and name dropped, then providers left without models. */
export function offeredProviders(list: readonly Provider[]): Provider[] {
  return list
    .map((p) => ({ ...p, models: p.models.filter((m) => m.id !== "" || m.name !== "") }))
    .filter((p) => p.models.length > 0);
}
