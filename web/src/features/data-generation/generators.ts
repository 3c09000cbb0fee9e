// The test-data dialog's generators as the user edits them (numeric bounds
// as typed texts) and the options the back end reads, built on every change.
// Any invalid part leaves no options. Columns without generators are left to
// the database's defaults; with none at all, every row is a row of defaults.
import type { TextKey } from "../../shared/i18n/translation";

export type IpContain = "IPv4/IPv6" | "IPv4" | "IPv6";
export const IP_CONTAINS: readonly IpContain[] = ["IPv4/IPv6", "IPv4", "IPv6"];

type Bounded = "RandomInteger" | "RandomFloat" | "RandomText";
type Plain = "Default" | "Null" | "RandomBoolean" | "RandomUuid" | "RandomEmail" | "RandomDate" | "RandomTime" | "RandomDatetime";

export type GeneratorDraft =
  | { type: Plain }
  | { type: "Custom"; options: { value: string; raw: boolean } }
  | { type: Bounded; options: { min: string; max: string } }
  | { type: "RandomIpAddress"; options: { contain: IpContain } }
  | { type: "RandomUnixTimestamp"; options: { ms: boolean } };

export type GeneratorKind = GeneratorDraft["type"];

export type InsertValue =
  | { type: Plain }
  | { type: "Custom"; options: { value: string; raw: boolean } }
  | { type: Bounded; options: { min: number; max: number } }
  | { type: "RandomIpAddress"; options: { contain: IpContain } }
  | { type: "RandomUnixTimestamp"; options: { ms: boolean } };

/** The add menu: kinds in order, a separator line before those marked. */
export const GENERATOR_MENU: readonly { kind: GeneratorKind; label: TextKey | "Default" | "Null"; separator?: boolean }[] = [
  { kind: "Default", label: "Default" },
  { kind: "Null", label: "Null" },
  { kind: "Custom", label: "customValue", separator: true },
  { kind: "RandomInteger", label: "randomInteger", separator: true },
  { kind: "RandomFloat", label: "randomFloat" },
  { kind: "RandomText", label: "randomText", separator: true },
  { kind: "RandomBoolean", label: "randomBoolean" },
  { kind: "RandomUuid", label: "randomUuid" },
  { kind: "RandomEmail", label: "randomEmail" },
  { kind: "RandomIpAddress", label: "randomIpAddress" },
  { kind: "RandomDate", label: "randomDate", separator: true },
  { kind: "RandomTime", label: "randomTime" },
  { kind: "RandomDatetime", label: "randomDatetime" },
  { kind: "RandomUnixTimestamp", label: "randomUnixTimestamp" },
];

export function newGenerator(kind: GeneratorKind): GeneratorDraft {
  switch (kind) {
    case "Custom": return { type: kind, options: { value: "", raw: false } };
    case "RandomInteger": case "RandomText": return { type: kind, options: { min: "0", max: "100" } };
    case "RandomFloat": return { type: kind, options: { min: "0.0", max: "100.0" } };
    case "RandomIpAddress": return { type: kind, options: { contain: "IPv4/IPv6" } };
    case "RandomUnixTimestamp": return { type: kind, options: { ms: true } };
    default: return { type: kind };
  }
}

/** The row count from the text's leading digits ("12abc" is 12); null when there is none or it is below 1. */
export function parseCount(text: string): number | null {
  const digits = /^\d+/.exec(text);
  if (!digits) return null;
  const n = Number(digits[0]);
  return n >= 1 && Number.isSafeInteger(n) ? n : null;
}

/** Bounds as numbers, the smaller first; null while a bound is not a number (or a text length is negative). */
export function parseBounds(kind: Bounded, min: string, max: string): { min: number; max: number } | null {
  const read = kind === "RandomFloat" ? Number.parseFloat : (s: string) => Number.parseInt(s, 10);
  const a = read(min), b = read(max);
  if (!Number.isFinite(a) || !Number.isFinite(b)) return null;
  if (kind === "RandomText" && (a < 0 || b < 0)) return null;
  return { min: Math.min(a, b), max: Math.max(a, b) };
}

export function insertValue(draft: GeneratorDraft): InsertValue | null {
  switch (draft.type) {
    case "RandomInteger": case "RandomFloat": case "RandomText": {
      const bounds = parseBounds(draft.type, draft.options.min, draft.options.max);
      return bounds ? { type: draft.type, options: bounds } : null;
    }
    default: return draft;
  }
}

export interface DraftColumn { name: string; values: readonly GeneratorDraft[] }
export interface InsertColumn { name: string; values: InsertValue[] }
export interface InsertOptions { columns: InsertColumn[]; count: number }

export function buildOptions(columns: readonly DraftColumn[], countText: string): InsertOptions | null {
  const count = parseCount(countText);
  if (count === null) return null;
  const built: InsertColumn[] = [];
  for (const column of columns) {
    const values: InsertValue[] = [];
    for (const draft of column.values) {
      const value = insertValue(draft);
      if (value === null) return null;
      values.push(value);
    }
    built.push({ name: column.name, values });
  }
  return { columns: built, count };
}

/** The save dialog's suggested name. */
export const exportFileName = (entry: { schema: string; table: string }) => `insert-${entry.schema}.${entry.table}`;
