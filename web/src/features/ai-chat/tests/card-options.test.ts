import { describe, expect, it } from "vitest";
import { figureText, resultFileName } from "../card-options";

describe("result card texts", () => {
  it.each([
    ["CSV", "query-result-20240305_070509.csv"],
    ["JSON", "query-result-20240305_070509.json"],
    ["SQL", "query-result-20240305_070509.sql"],
  ] as const)("the %s export suggests %s", (format, name) => {
    expect(resultFileName(new Date(2024, 2, 5, 7, 5, 9), format)).toBe(name);
  });
  it.each([
    ["en", 1234567.5, "1,234,567.5"],
    ["de", 1234567.5, "1.234.567,5"],
    ["fr-FR", -0.25, "-0,25"],
    ["en", "N/A", "N/A"],
  ] as const)("in %s, %s reads %s", (language, figure, text) => {
    const format = new Intl.NumberFormat(language, { maximumFractionDigits: 20 });
    expect(figureText(figure, format).replace(/\u202f|\u00a0/g, " ")).toBe(text);
  });
});
