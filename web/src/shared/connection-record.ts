// The connection record every window meets: the connections list hands it to the
// database and backup windows, which get it again at start-up. The configuration
// stays opaque here; the connection manager's form owns its shape.
export type ConnectionConfig = { type: string; [key: string]: unknown };
export interface ConnectionItem { cid: string; name: string; config: ConnectionConfig }
