import { describe, expect, it } from "vitest";
import { proposedFileName } from "../src/shared/ui/files";

describe("the name a save dialog proposes", () => {
  it.each([
    ["public.customers", "csv", "public.customers.csv"],
    ["unknow.unknow", "json", "unknow.unknow.json"],
    ["insert-public.t", "sql", "insert-public.t.sql"],
    ["Monthly report.SQL", "sql", "Monthly report.SQL"],
    ["query-result-20260101_120000.csv", "csv", "query-result-20260101_120000.csv"],
    ["数据.订单", "sql", "数据.订单.sql"],
  ])("%s as %s → %s", (name, extension, want) => expect(proposedFileName(name, extension)).toBe(want));
});
