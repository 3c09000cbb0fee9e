// The address requests of a provider start from.
import { kindInfo, type ProviderKind } from "./kinds";

/** Trimmed and without trailing slashes; empty gives the kind's default (none for OpenAI Compatible). */
export function baseUrl(config: { type: ProviderKind; baseURL: string }): string {
  const given = config.baseURL.trim();
  if (given === "") return kindInfo(config.type).base;
  return given.replace(/\/+$/, "");
}

/** The base URL as the user set it (normalised), or undefined when the kind's default applies. */
export function explicitBaseUrl(config: { baseURL: string }): string | undefined {
  const given = config.baseURL.trim();
  return given === "" ? undefined : given.replace(/\/+$/, "");
}
