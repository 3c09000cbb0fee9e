// How a kind's connection becomes a URL option record and back: what each kind
// module's URL rules are handed, and the small readers they share.
import type { Options } from "./connection-options";

/** A connection URL as the back end splits it (decode_url) and joins it (encode_url). */
export interface UrlOption {
  scheme: string;
  host: string | null;
  username: string;
  password: string | null;
  port: number | null;
  path: string;
  query: Record<string, string>;
}

/** What a kind's writer fills: the option record of one item, its scheme already set. */
export interface UrlWriting {
  o: Options;
  out: UrlOption;
  q: Record<string, string>;
  auth: Options;
  authOptions: Options;
  /** Host and port from the options; an unset host is written as localhost. */
  server: (hostFallback: "null" | "empty") => void;
  /** User and password from the options. */
  credentials: () => void;
}

/** What a kind's reader fills: the options of a new item of the kind. */
export interface UrlReading {
  u: UrlOption;
  q: Record<string, string>;
  o: Options;
  /** The path without its leading "/". */
  path1: string;
  /** The password, or the empty text. */
  pw: string;
  protocol: "http" | "https";
  hostPort: () => void;
}

export interface UrlRules {
  /** The schemes that name the kind; a URL is written with the first. */
  schemes: readonly string[];
  write: (w: UrlWriting) => void;
  read: (r: UrlReading) => void;
}

export const str = (v: unknown): string => (typeof v === "string" ? v : "");
export const textOrNull = (v: unknown): string | null => (typeof v === "string" ? v : null);
export const portOf = (v: unknown): number | null => (typeof v === "number" ? v : null);
export const isSet = (v: unknown) => v !== null && v !== undefined;
