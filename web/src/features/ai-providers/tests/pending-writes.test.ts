import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { createPendingWrites } from "../pending-writes";

beforeEach(() => { vi.useFakeTimers(); });
afterEach(() => { vi.useRealTimers(); });

function setup() {
  const written: { id: number; v: string }[] = [];
  const announce = vi.fn();
  const failures: unknown[] = [];
  const w = createPendingWrites<{ id: number; v: string }>(async (r) => { if (r.v === "bad") throw "disk full"; written.push(r); }, announce, (e) => failures.push(e));
  return { w, written, announce, failures };
}

test("typing writes once per pause; the announcement follows the last edit", async () => {
  const { w, written, announce } = setup();
  w.edit({ id: 1, v: "a" });
  await vi.advanceTimersByTimeAsync(300);
  w.edit({ id: 1, v: "ab" });
  await vi.advanceTimersByTimeAsync(599);
  expect(written).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  expect(written).toEqual([{ id: 1, v: "ab" }]);
  expect(announce).toHaveBeenCalledTimes(1);
});

test("editing B within 600 ms of A writes A at once and B 600 ms later", async () => {
  const { w, written } = setup();
  w.edit({ id: 1, v: "a" });
  await vi.advanceTimersByTimeAsync(100);
  w.edit({ id: 2, v: "b" });
  await vi.advanceTimersByTimeAsync(0);
  expect(written).toEqual([{ id: 1, v: "a" }]);
  await vi.advanceTimersByTimeAsync(600);
  expect(written).toEqual([{ id: 1, v: "a" }, { id: 2, v: "b" }]);
});

test("a deleted record's write is dropped; a failed write is reported", async () => {
  const { w, written, failures } = setup();
  w.edit({ id: 1, v: "a" });
  w.drop(1);
  await vi.advanceTimersByTimeAsync(700);
  expect(written).toEqual([]);
  w.edit({ id: 2, v: "bad" });
  await w.flush();
  expect(failures).toEqual(["disk full"]);
});
