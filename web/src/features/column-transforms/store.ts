// The page's compiled transform rules and bytes format, kept current with the
// other windows through the "refresh-…" events.
import { emit, listen } from "../../shared/ipc";
import { getStorage, setStorage } from "../../shared/commands";
import { events } from "../../shared/settings/events";
import { localSettings, onStorageChanged, type BytesFormat } from "../../shared/settings/local-storage";
import { holdBackStore, type HeldBackStore } from "../../shared/pending-stores";
import { createStore, useStore } from "../../shared/store";
import { checkRules, compileRules, transformRulesSchema, type CompiledRule, type TransformRule } from "./rules";

export const TRANSFORM_STORAGE_KEY = "column-transform";
export const SAVE_DELAY_MS = 1000;

/** The stored list, validated; nothing stored or anything malformed reads as no rules. */
export async function loadRules(): Promise<TransformRule[]> {
  return (await getStorage("", TRANSFORM_STORAGE_KEY, transformRulesSchema)) ?? [];
}

export interface TransformRulesState {
  rules: CompiledRule[];
  reload: () => Promise<void>;
}

const reload = async (): Promise<void> => {
  const rules = compileRules(await loadRules());
  transformRulesStore.set({ rules, reload });
};

export const transformRulesStore = createStore<TransformRulesState>({ rules: [], reload });

let following = false;
/** Fills the store once and follows "refresh-transform-rules"; later calls do nothing. */
export function startTransformRules(): void {
  if (following) return;
  following = true;
  void reload();
  listen(events.refreshTransformRules, () => void reload());
}

export function useTransformRules(): CompiledRule[] {
  return useStore(transformRulesStore).rules;
}

let pendingSave: HeldBackStore | undefined;
/**
 * Saves after a quiet second: a newer call replaces a pending one; the other
 * windows then reload. A list whose check reports an error is not stored at
 * all, and it also drops the pending save of the list before it: while the
 * editor shows an error, what is stored stays as it was. A failed write
 * leaves the edited list in the page and is handed to `onFailure`. A pending
 * save is made at once when the window closes.
 */
export function saveRules(rules: TransformRule[], onFailure: (error: unknown) => void = () => undefined): void {
  pendingSave?.cancel();
  pendingSave = undefined;
  if (checkRules(rules) !== null) return;
  pendingSave = holdBackStore(SAVE_DELAY_MS, () =>
    setStorage("", TRANSFORM_STORAGE_KEY, rules).then(() => emit(events.refreshTransformRules), onFailure));
}

export const bytesFormatStore = createStore<BytesFormat>("Bytes size");

let followingBytes = false;
export function startBytesFormat(): void {
  if (followingBytes) return;
  followingBytes = true;
  bytesFormatStore.set(localSettings.bytesFormat());
  const refresh = () => bytesFormatStore.set(localSettings.bytesFormat());
  listen(events.refreshBytesFormat, refresh);
  onStorageChanged(["BytesFormat"], refresh);
}

export function setBytesFormat(format: BytesFormat): void {
  localSettings.write("BytesFormat", format);
  emit(events.refreshBytesFormat);
}

export function useBytesFormat(): BytesFormat {
  return useStore(bytesFormatStore);
}
