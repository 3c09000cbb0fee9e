// The page's one table event bus: the schema tree asks the open table views of
// a table to reload, a view that follows a foreign key asks another to search.
import { createTableBus } from "./table-bus";

export { createTableBus as createTableEventBus, TableEventType, type TableEvent, type TableBus } from "./table-bus";

export const tableEventBus = createTableBus();
