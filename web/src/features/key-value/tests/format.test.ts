import { describe, expect, it } from "vitest";
import { dateTimeText, sizeText, untilText } from "../format";

describe("key-value formats", () => {
  it.each([
    [0, "0 B"], [999, "999 B"], [1000, "1.0 KB"], [1500, "1.5 KB"], [12345, "12 KB"], [999_999, "1000 KB"],
    [2_500_000, "2.5 MB"], [7e9, "7.0 GB"], [3.2e12, "3.2 TB"], [5e15, "5000 TB"],
  ])("size %d reads %s", (n, text) => expect(sizeText(n)).toBe(text));

  it("writes local date-times with every field padded", () => {
    const at = new Date(2024, 2, 5, 7, 5, 9, 45).getTime();
    expect(dateTimeText(at)).toBe("2024-03-05 07:05:09.045");
  });

  const rtf = new Intl.RelativeTimeFormat("en", { style: "narrow" });
  it.each([
    [0, rtf.format(0, "second")], [30_400, rtf.format(30, "second")], [120_000, rtf.format(2, "minute")],
    [7_200_000, rtf.format(2, "hour")], [86_400_000 * 3, rtf.format(3, "day")],
  ])("a moment %d ms ahead reads %s", (ahead, text) => expect(untilText(ahead, rtf)).toBe(text));
});
