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
      { label: "Copy Rows As", enabled: true, separator: false, items: [{ id: 3, label: "JSON", enabled: true, separator: false }] },
    ]);
    handlers.get(1)?.();
    expect(copy).toHaveBeenCalledOnce();
  });

  it("never starts a menu or submenu with a separator, also when the items before it are hidden", () => {
    const menu = buildNativeMenu([
      { label: "From clipboard", onClick: () => undefined, hidden: true },
      { label: "IS NULL", onClick: () => undefined, separator: true },
      { label: "Filter", subitems: [
        { label: "From clipboard", onClick: () => undefined, hidden: true },
        { label: "IS NULL", onClick: () => undefined, separator: true },
        { label: "=", onClick: () => undefined, separator: true },
      ] },
    ]);
    expect(menu.map((i) => i.separator)).toEqual([false, false]);
    expect(menu[1]!.items!.map((i) => [i.label, i.separator])).toEqual([["IS NULL", false], ["=", true]]);
  });
});
