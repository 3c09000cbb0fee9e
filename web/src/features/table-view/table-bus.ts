// The messages between open table views of one table (the page's table
// event bus has this shape): a view listens while its tab is open; Refresh
// reloads it, SetSearch replaces its filter.
import type { TableEntry } from "../dialect";

export const TableEventType = { Listen: 0, Refresh: 1, SetSearch: 2 } as const;
export type TableEvent =
  | { type: typeof TableEventType.Listen }
  | { type: typeof TableEventType.Refresh }
  | { type: typeof TableEventType.SetSearch; searchValue: string };

export interface TableBus {
  listen(entry: TableEntry, callback: (message: TableEvent) => void): number;
  remove(id: number): void;
  send(entry: TableEntry, message: TableEvent, except?: number): void;
}

const same = (a: TableEntry, b: TableEntry) => a.schema === b.schema && a.table === b.table;

export function createTableBus(): TableBus {
  const listeners = new Map<number, { entry: TableEntry; callback: (m: TableEvent) => void }>();
  let next = 0;
  const bus: TableBus = {
    listen(entry, callback) {
      const id = ++next;
      listeners.set(id, { entry, callback });
      bus.send(entry, { type: TableEventType.Listen }, id);
      return id;
    },
    remove(id) { listeners.delete(id); },
    send(entry, message, except) {
      for (const [id, l] of [...listeners]) if (id !== except && same(l.entry, entry)) l.callback(message);
    },
  };
  return bus;
}

/**
 * Following a foreign key: an open target gets the filter at once; a closed one
 * gets it when its view first listens. Then the target is activated (opened
 * when needed).
 */
export function followForeignKey(bus: TableBus, target: TableEntry, filter: string, isOpen: boolean, activate: () => void): void {
  if (isOpen) bus.send(target, { type: TableEventType.SetSearch, searchValue: filter });
  else {
    const id = bus.listen(target, (m) => {
      if (m.type !== TableEventType.Listen) return;
      bus.remove(id);
      bus.send(target, { type: TableEventType.SetSearch, searchValue: filter });
    });
  }
  activate();
}
