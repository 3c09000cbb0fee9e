// The table view, for the workspace to host:
//   TableView, TableViewProps        one Preview tab (cid, entry, read-only flag, connect attempt, bus, callbacks)
//   createTableBus, followForeignKey  the table messages and following a key into another tab
export { TableView, type TableViewProps } from "./table-view";
export { createTableBus, followForeignKey, TableEventType, type TableBus, type TableEvent } from "./table-bus";
