import { describe, expect, it, vi } from "vitest";
import { buildNativeMenu } from "../src/shared/ui/context-menu";

describe("native context menus", () => {
  it("leaves hidden items out together with their separator", () => {
    const handlers = new Map<number, () => void>();
    const copy = vi.fn();
    const menu = buildNativeMenu([
      { label: "Copy", onClick: copy },
      { label: "Secret", onClick: () => undefined, hidden: true, separator: true },
      { label: "Delete", onClick: () => undefined, disabled: true },
      { label: "Copy Rows As", subitems: [{ label: "JSON", onClick: () => undefined, separator: true }] },
    ], handlers);
    expect(menu).toEqual([
      { id: 1, label: "Copy", enabled: true, separator: false },
      { id: 2, label: "Delete", enabled: false, separator: false },
      { label: "Copy Rows As", enabled: true, separator: false, items: [{ id: 3, label: "JSON", enabled: true, separator: true }] },
    ]);
    handlers.get(1)?.();
    expect(copy).toHaveBeenCalledOnce();
  });
});
