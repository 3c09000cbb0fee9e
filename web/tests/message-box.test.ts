import { describe, expect, it, vi } from "vitest";
import { boxStore, closeBox, markHostMounted, showMessageBox } from "../src/shared/ui/message-box-state";

describe("message box", () => {
  it("drops a call made before the host is mounted", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    markHostMounted(false);
    showMessageBox("Error", "x", "error");
    expect(boxStore.get()).toBeNull();
    expect(error).toHaveBeenCalledWith("MessageBox is not init!");
    error.mockRestore();
  });

  it("replaces the open box without running its onClose", () => {
    markHostMounted(true);
    const first = vi.fn();
    const second = vi.fn();
    showMessageBox("Save failed", "disk full", "error", undefined, first);
    const replaced = boxStore.get()!;
    showMessageBox("Delete failed", "locked", "error", { label: "Retry", primary: true, onClick: () => undefined }, second);
    expect(boxStore.get()?.title).toBe("Delete failed");
    expect(boxStore.get()?.actions).toHaveLength(1);
    closeBox(replaced); // a stale close of the replaced box changes nothing
    expect(first).not.toHaveBeenCalled();
    expect(boxStore.get()?.title).toBe("Delete failed");
    closeBox(boxStore.get()!);
    expect(second).toHaveBeenCalledOnce();
    expect(boxStore.get()).toBeNull();
  });
});
