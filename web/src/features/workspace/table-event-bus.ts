// Page-wide messages to the open table views of one table: a view registers
// while its tab is open; the schema tree asks it to reload after a truncate,
// a view that follows a foreign key asks another to search.
import type { TableEntry } from "../dialect";

export const TableEventType = { Listen: 0, Refresh: 1, SetSearch: 2 } as const;
export type TableEvent =
  | { type: typeof TableEventType.Listen }
  | { type: typeof TableEventType.Refresh }
  | { type: typeof TableEventType.SetSearch; searchValue: string };

type Listener = { entry: TableEntry; callback: (message: TableEvent) => void };

const same = (a: TableEntry, b: TableEntry) => a.schema === b.schema && a.table === b.table;

export function createTableEventBus() {
  const listeners = new Map<number, Listener>();
  let next = 0;
  const bus = {
    listen(entry: TableEntry, callback: (message: TableEvent) => void): number {
      const id = ++next;
      listeners.set(id, { entry, callback });
      bus.send(entry, { type: TableEventType.Listen }, id);
      return id;
    },
    remove(id: number): void { listeners.delete(id); },
    send(entry: TableEntry, message: TableEvent, except?: number): void {
      for (const [id, l] of [...listeners]) if (id !== except && same(l.entry, entry)) l.callback(message);
    },
  };
  return bus;
}

export const tableEventBus = createTableEventBus();
