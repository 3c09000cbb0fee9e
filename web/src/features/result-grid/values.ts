// How a cell value is written on the canvas: its text, font kind and colour.
// Copying and exporting use the values themselves (copy-formats.ts).
import type { PackedValue } from "../../shared/decoder/reader";
import type { BytesFormat } from "../../shared/settings/local-storage";
import { TimestampUnit, TimestampZone, type TimestampRule } from "../column-transforms/rules";
import type { GridColors } from "./palette";

export type FontKind = "normal" | "mono";
export interface DrawnValue { text: string; font: FontKind; color: keyof GridColors }

const UUID_TYPES = new Set(["uuid", "guid"]);
const MONO_TEXT_TYPES = new Set([
  "date", "time", "timetz", "time_ns", "datetime", "timestamp", "timestamptz", "year", "bit", "inet", "cidr",
  "varint", "ipaddress", "bignum", "numeric", "geometry",
]);

const UNITS = ["B", "KB", "MB", "GB", "TB"];

/** 1500 → "1.5 KB", 15000 → "15 KB", 999 → "999 B". */
export function sizeText(length: number): string {
  let value = length;
  let unit = 0;
  while (value >= 1000 && unit < UNITS.length - 1) {
    value /= 1000;
    unit++;
  }
  const digits = value < 10 && unit > 0 ? 1 : 0;
  return `${value.toFixed(digits)} ${UNITS[unit]}`;
}

export function bytesText(bytes: Uint8Array, format: BytesFormat): string {
  if (format === "Binary") {
    if (bytes.length > 32) return `[${Array.from(bytes.subarray(0, 32)).join(",")},…]`;
    return `[${Array.from(bytes).join(",")}]`;
  }
  if (format === "Hex") {
    if (bytes.length === 0) return "EMPTY";
    let out = "";
    const shown = bytes.length > 32 ? bytes.subarray(0, 32) : bytes;
    for (const b of shown) out += b.toString(16).padStart(2, "0");
    return bytes.length > 32 ? `${out}…` : out;
  }
  return sizeText(bytes.length);
}

const LIMIT_MS = 8.64e15;
const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** The date text of a timestamp cell, or null when the number is no valid time. */
export function timestampText(n: number | bigint, rule: TimestampRule): string | null {
  const value = Number(n);
  const ms = rule.type === TimestampUnit.MS ? value : value * 1000;
  if (!Number.isFinite(ms) || ms < -LIMIT_MS || ms > LIMIT_MS) return null;
  const d = new Date(ms);
  const utc = rule.timeZone === TimestampZone.UTC;
  const year = utc ? d.getUTCFullYear() : d.getFullYear();
  const yearText = year < 0 ? `-${pad(-year, 6)}` : year > 9999 ? `+${pad(year, 6)}` : pad(year, 4);
  const parts = utc
    ? [d.getUTCMonth() + 1, d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes(), d.getUTCSeconds(), d.getUTCMilliseconds()]
    : [d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds()];
  const [mo, day, h, mi, sec, milli] = parts as [number, number, number, number, number, number];
  let text = `${yearText}-${pad(mo)}-${pad(day)} ${pad(h)}:${pad(mi)}:${pad(sec)}`;
  if (rule.type === TimestampUnit.MS) text += `.${pad(milli, 3)}`;
  if (utc) text += "Z";
  text += rule.type === TimestampUnit.MS ? ` ms=${plainNumber(n)}` : ` s=${plainNumber(n)}`;
  return text;
}

/** Plain digits, never an exponent, for ordinary and big integers alike. */
function plainNumber(n: number | bigint): string {
  if (typeof n === "bigint") return n.toString();
  if (Number.isInteger(n) && Math.abs(n) >= 1e21) return BigInt(n).toString();
  return String(n);
}

export interface ValueContext {
  datatype: string;
  timestamp: TimestampRule | undefined;
  numberFormat: Intl.NumberFormat | undefined;
  bytesFormat: BytesFormat;
}

export function drawnValue(value: PackedValue | undefined, ctx: ValueContext): DrawnValue {
  if (value === null || value === undefined) return { text: "NULL", font: "normal", color: "empty" };
  switch (typeof value) {
    case "string":
      if (value === "") return { text: "EMPTY", font: "normal", color: "empty" };
      if (UUID_TYPES.has(ctx.datatype)) return { text: value, font: "mono", color: "uuid" };
      return { text: value, font: MONO_TEXT_TYPES.has(ctx.datatype) ? "mono" : "normal", color: "text" };
    case "number":
    case "bigint": {
      if (ctx.timestamp) {
        const text = timestampText(value, ctx.timestamp);
        if (text !== null) return { text, font: "mono", color: "text" };
      }
      const text = ctx.numberFormat ? ctx.numberFormat.format(value) : value.toString();
      return { text, font: "mono", color: "number" };
    }
    case "boolean":
      return { text: value ? "true" : "false", font: "mono", color: "boolean" };
    default:
      if (value instanceof Uint8Array) return { text: bytesText(value, ctx.bytesFormat), font: "mono", color: "bytes" };
      // Lists and maps (some engines return them) are shown as their JSON text.
      return { text: structuredText(value), font: "mono", color: "text" };
  }
}

/** Lists and maps as JSON, with big integers as digits and bytes as "[b,…]"; `indent` spaces per level, none by default. */
export function structuredText(value: PackedValue, indent?: number): string {
  return JSON.stringify(value, (_k, v: unknown) => {
    if (typeof v === "bigint") return v.toString();
    if (v instanceof Uint8Array) return `[${Array.from(v).join(",")}]`;
    return v;
  }, indent);
}

export const MAX_TEXT = 128;

/**
 * Cuts a text to what fits: first to 128 characters and "…", then, when still
 * wider than the room, the longest prefix that fits into the room less 7 pixels.
 */
export function fitText(text: string, room: number, measure: (s: string) => number): string {
  const out = text.length > MAX_TEXT ? `${text.slice(0, MAX_TEXT)}…` : text;
  const base = text.length > MAX_TEXT ? out.slice(0, MAX_TEXT) : out;
  const limit = room - 7;
  const prefix = (n: number) => measure(base.slice(0, n));
  // Only prefixes are measured, not the whole text: a column of long texts
  // that begin alike (most are) measures the same prefixes on every row, which
  // the measure's cache answers, where each whole text is measured anew.
  // Widths grow with the length, so any guess corrected a step at a time finds
  // the longest prefix within the limit; one measured near the limit guesses well.
  const first = Math.min(base.length, Math.max(1, Math.ceil(limit / GUESS_ADVANCE)));
  let n = Math.max(0, Math.min(base.length, Math.floor((first * limit) / Math.max(1, prefix(first)))));
  while (n > 0 && prefix(n) > limit) n--;
  let next = n < base.length ? prefix(n + 1) : 0;
  while (n < base.length && next <= limit) {
    n++;
    next = n < base.length ? prefix(n + 1) : 0;
  }
  // Every prefix is within the limit: the cut would keep all of it.
  if (n === base.length) return measure(out) <= room ? out : `${base}…`;
  // Else it fits only if no longer prefix passes the room: a few characters
  // more, and the whole text (with its "…") when they do not pass it.
  const probe = Math.min(base.length, n + 1 + PROBE_CHARS);
  if (next > room || (probe < base.length && prefix(probe) > room) || measure(out) > room) return `${base.slice(0, n)}…`;
  return out;
}

// A glyph's usual advance at 12 px, for the first prefix measured.
const GUESS_ADVANCE = 7;
// The room beyond the limit is 7 pixels: this many more characters pass it but in the narrowest texts.
const PROBE_CHARS = 4;
