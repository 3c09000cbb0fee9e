import { describe, expect, it } from "vitest";
import { setFormatTableNumber, setLanguage, startTranslation, translationStore } from "../src/shared/i18n/translation";
import { installBridge, installLocalStorage } from "./support";

describe("refresh-translation", () => {
  it("rebuilds the texts from local storage when any window announces a change", () => {
    const storage = installLocalStorage({ language: "fr" });
    const { ipc } = installBridge(() => null);
    startTranslation();
    expect(translationStore.get().language).toBe("en"); // "fr" is no language value; node reports en-US
    setLanguage("ja");
    expect(storage.get("language")).toBe("ja");
    expect(translationStore.get().t("settings")).toBe("設定");
    storage.set("language", "de"); // another window wrote it, then announced it
    ipc.emit("refresh-translation", null);
    expect(translationStore.get().t("settings")).toBe("Einstellungen");
    setFormatTableNumber(false);
    expect(storage.get("formatTableNumber")).toBe("0");
    expect(translationStore.get().tableNumberUtil).toBeUndefined();
  });
});
