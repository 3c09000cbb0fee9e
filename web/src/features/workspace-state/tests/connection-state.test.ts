import { describe, expect, it } from "vitest";
import { createConnectionState, phaseOf } from "../connection-state";

const item = (type = "PostgreSQL") => ({ cid: "c", name: "n", config: { type, options: {} } });

function deferred() {
  const calls: { resolve: () => void; reject: (e: unknown) => void }[] = [];
  const open = () => new Promise<unknown>((resolve, reject) => calls.push({ resolve: () => resolve(null), reject }));
  return { calls, open };
}

describe("connection state", () => {
  it("goes connecting -> connected, and a later failure carries its text", async () => {
    const d = deferred();
    const state = createConnectionState(item(), d.open);
    const first = state.connect(item());
    expect(phaseOf(state.get())).toBe("connecting");
    d.calls[0]!.resolve();
    await first;
    expect(state.get()).toMatchObject({ connectID: 1, connectedID: 1, connectError: null });
    const second = state.connect(item());
    d.calls[1]!.reject("Database not connected");
    await second;
    expect(phaseOf(state.get())).toBe("failed");
    expect(state.get()).toMatchObject({ connectID: 2, connectedID: null, connectError: "Database not connected" });
  });

  it("ignores an attempt that ends after a newer one started, success or failure", async () => {
    const d = deferred();
    const state = createConnectionState(item(), d.open);
    const a = state.connect(item());
    const b = state.connect(item());
    d.calls[0]!.resolve();
    await a;
    expect(phaseOf(state.get())).toBe("connecting");
    const c = state.connect(item());
    d.calls[1]!.reject("late");
    await b;
    expect(state.get().connectError).toBeNull();
    d.calls[2]!.resolve();
    await c;
    expect(state.get()).toMatchObject({ connectID: 3, connectedID: 3 });
  });

  it("knows key-value kinds", async () => {
    const state = createConnectionState(item("Redis"), async () => null);
    expect(state.get().isKv).toBe(true);
    await state.connect(item("MySQL"));
    expect(state.get().isKv).toBe(false);
  });
});
