// The AI providers the assistant can use, and their secret references.
import { invoke } from "../../shared/ipc";

export interface ProviderItem { id: number; name: string; config: unknown; models: unknown }

export const ProviderCommands = {
  providerList: () => invoke<ProviderItem[]>("provider_list", {}),
  createProvider: (provider: Omit<ProviderItem, "id">) =>
    invoke<number>("create_provider", { name: provider.name, config: provider.config, models: provider.models }),
  updateProvider: (provider: ProviderItem) =>
    invoke<null>("update_provider", { id: provider.id, name: provider.name, config: provider.config, models: provider.models }),
  deleteProvider: (id: number) => invoke<null>("delete_provider", { id }),
  // The back end resolves the stored provider's apiKey; the page never names the reference itself.
  providerResolveSecret: (id: number) => invoke<string>("provider_resolve_secret", { id }),
};
