import { describe, expect, it } from "vitest";
import { clampedNumber } from "../src/shared/settings/clamped-number";
import { localSettings, MONOSPACE_FONT } from "../src/shared/settings/local-storage";
import { installLocalStorage } from "./support";

describe("clampedNumber", () => {
  it.each<[string | null, number]>([
    [null, 13],
    ["9", 10],
    ["27", 26],
    ["abc", 13],
    ["15", 15],
    ["150px", 26], // leading digits count, then the clamp
    ["  12", 12],
    ["-4", 10],
    ["", 13],
    ["1e3", 10], // a decimal integer: "1" then the clamp
  ])("%j reads %d", (text, expected) => {
    expect(clampedNumber(text, 13, 10, 26)).toBe(expected);
  });

  it("has no maximum unless given", () => {
    expect(clampedNumber("5000", 220, 180)).toBe(5000);
    expect(clampedNumber("100", 220, 180)).toBe(180);
  });
});

describe("local settings", () => {
  it.each<[string | undefined, number]>([
    [undefined, 100], ["100", 100], ["205", 100], ["70", 100], ["80", 80], ["200", 200], ["130", 130], ["x", 100],
  ])("zoom %j reads %d", (stored, expected) => {
    installLocalStorage(stored === undefined ? {} : { zoom: stored });
    expect(localSettings.zoom()).toBe(expected);
  });

  it.each<[string | undefined, boolean]>([[undefined, true], ["1", true], ["0", false], ["false", true]])(
    "formatTableNumber %j reads %s", (stored, expected) => {
      installLocalStorage(stored === undefined ? {} : { formatTableNumber: stored });
      expect(localSettings.formatTableNumber()).toBe(expected);
    },
  );

  it("reads the editor options record", () => {
    installLocalStorage({ EditorFontSize: "9", EditorLineHeight: "60", EditorWordWrap: "no", EditorFontFamily: "" });
    expect(localSettings.editorFontOptions()).toEqual({
      fontFamily: MONOSPACE_FONT, fontLigatures: true, fontSize: 10, lineHeight: 50, wordWrap: "on",
    });
    installLocalStorage({ EditorFontSize: "27", EditorWordWrap: "off", EditorFontFamily: "Fira Code" });
    expect(localSettings.editorFontOptions()).toMatchObject({ fontFamily: "Fira Code", fontSize: 26, lineHeight: 22, wordWrap: "off" });
    installLocalStorage({ EditorFontSize: "abc" });
    expect(localSettings.editorFontOptions().fontSize).toBe(13);
  });

  it("reads the bytes format, anything unknown as the default", () => {
    installLocalStorage({ BytesFormat: "Hex" });
    expect(localSettings.bytesFormat()).toBe("Hex");
    installLocalStorage({ BytesFormat: "hex" });
    expect(localSettings.bytesFormat()).toBe("Bytes size");
  });

  it("clamps the macOS title-bar height and split view sizes", () => {
    installLocalStorage({ "macos-titlebar-height": "100", "SplitView-main": "100" });
    expect(localSettings.macosTitlebarHeight()).toBe(64);
    expect(localSettings.splitViewSize("main", 220, 180)).toBe(180);
    expect(localSettings.splitViewSize("connections", 240, 220)).toBe(240);
  });
});
