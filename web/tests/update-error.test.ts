import { describe, expect, it } from "vitest";
import { updateErrorText } from "../src/features/general-settings/use-update";
import { buildTranslation, translationStore } from "../src/shared/i18n/translation";

describe("the updater's failure on the settings page", () => {
  it("says that the server is unreachable in the window's language, with the system's reason as it is", () => {
    translationStore.set(buildTranslation("de", true));
    expect(updateErrorText("update server unreachable: Connection refused")).toBe("Update-Server nicht erreichbar: Connection refused");
    expect(updateErrorText(new Error("signature check failed"))).toBe("signature check failed");
  });
});
