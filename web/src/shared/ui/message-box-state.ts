// The message box's state, apart from its drawing: one box at a time, and a
// new call replaces the box on screen without running the replaced one's onClose.
import { createStore } from "../store";

export type MessageBoxType = "warning" | "delete" | "error" | "success";

export interface MessageBoxAction {
  label: string;
  primary?: boolean;
  /** A function closes the box, runs onClose, then runs; a URL text opens in the browser and keeps the box. */
  onClick: (() => void) | string;
}

export interface OpenBox {
  serial: number;
  title: string;
  description: string;
  type: MessageBoxType;
  actions: MessageBoxAction[] | undefined;
  onClose: (() => void) | undefined;
}

export const boxStore = createStore<OpenBox | null>(null);
let hostMounted = false;

/** The host component says when it is on the page; calls before that are dropped. */
export function markHostMounted(mounted: boolean): void {
  hostMounted = mounted;
}
let serial = 0;

export function showMessageBox(
  title: string,
  description: string,
  type: MessageBoxType,
  actions?: MessageBoxAction | MessageBoxAction[],
  onClose?: () => void,
): void {
  if (!hostMounted) {
    console.error("MessageBox is not init!");
    return;
  }
  const list = actions === undefined ? undefined : Array.isArray(actions) ? actions : [actions];
  boxStore.set({ serial: ++serial, title, description, type, actions: list, onClose });
}

export function closeBox(box: OpenBox): void {
  if (boxStore.get()?.serial !== box.serial) return;
  boxStore.set(null);
  box.onClose?.();
}

