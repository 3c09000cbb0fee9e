// The connection's tool auto-approval map: read from the local store once per
// window, then kept here; a switch writes it back at once.
import { s } from "../../shared/schema";
import { getStorage, setStorage } from "../../shared/storage";
import { createStore } from "../../shared/store";

const KEY = "toolAutoApprove";
export const autoApproveStore = createStore<Record<string, boolean>>({});
let loaded: Promise<void> | null = null;

export function loadAutoApprove(cid: string): Promise<void> {
  loaded ??= getStorage(cid, KEY, s.record(s.boolean)).then((map) => { if (map) autoApproveStore.set(map); });
  return loaded;
}

export function setAutoApprove(cid: string, tool: string, on: boolean): void {
  const next = { ...autoApproveStore.get(), [tool]: on };
  autoApproveStore.set(next);
  void setStorage(cid, KEY, next).catch(() => undefined);
}
