// The URL parts that decode_url answers as they stand in the URL text (user
// name, password, host and path still percent-encoded), read back as the texts
// the connection holds; and the one character the URL setters leave alone.
// The userinfo, host and path setters percent-encode reserved characters but
// not "%" itself, so a password "a%41" would come back as "aA": the page writes
// "%" as "%25" first, and every part then round-trips exactly.
import type { UrlOption } from "../kinds/rows/url-rules";

const isHex = (b: number | undefined) => b !== undefined && ((b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x46) || (b >= 0x61 && b <= 0x66));

/** Percent-decoding as URLs define it: each "%" with two hex digits is that byte, any other "%" stays; the bytes are UTF-8 (bad ones become U+FFFD). */
export function percentDecode(text: string): string {
  if (!text.includes("%")) return text;
  const bytes = new TextEncoder().encode(text);
  const out: number[] = [];
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i]!;
    if (b === 0x25 && isHex(bytes[i + 1]) && isHex(bytes[i + 2])) {
      out.push(parseInt(String.fromCharCode(bytes[i + 1]!, bytes[i + 2]!), 16));
      i += 2;
    } else out.push(b);
  }
  return new TextDecoder().decode(Uint8Array.from(out));
}

const escapePercent = (text: string) => text.replaceAll("%", "%25");

/** The parts as the connection holds them, from decode_url's answer. */
export function decodedParts(u: UrlOption): UrlOption {
  return {
    ...u,
    host: u.host === null ? null : percentDecode(u.host),
    username: percentDecode(u.username),
    password: u.password === null ? null : percentDecode(u.password),
    path: percentDecode(u.path),
  };
}

/** The parts ready for encode_url, whose setters encode every reserved character but "%". */
export function partsForEncoding(u: UrlOption): UrlOption {
  return {
    ...u,
    host: u.host === null ? null : escapePercent(u.host),
    username: escapePercent(u.username),
    password: u.password === null ? null : escapePercent(u.password),
    path: escapePercent(u.path),
  };
}
