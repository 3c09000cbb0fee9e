import { describe, expect, it } from "vitest";
import { TableEventType, createTableEventBus, type TableEvent } from "../table-event-bus";

describe("table event bus", () => {
  it("reaches the listeners of the same table only, tells earlier ones of a new listener, and skips the excepted id", () => {
    const bus = createTableEventBus();
    const got: [string, TableEvent][] = [];
    const users = { schema: "public", table: "users" };
    const a = bus.listen(users, (m) => got.push(["a", m]));
    bus.listen({ schema: "audit", table: "users" }, (m) => got.push(["other", m]));
    const b = bus.listen(users, (m) => got.push(["b", m]));
    expect(got).toEqual([["a", { type: TableEventType.Listen }]]);
    got.length = 0;
    bus.send(users, { type: TableEventType.Refresh }, b);
    expect(got).toEqual([["a", { type: TableEventType.Refresh }]]);
    got.length = 0;
    bus.remove(a);
    bus.send(users, { type: TableEventType.SetSearch, searchValue: "id = 1" });
    expect(got).toEqual([["b", { type: TableEventType.SetSearch, searchValue: "id = 1" }]]);
  });
});
