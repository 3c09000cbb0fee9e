// The models a provider's service offers: one GET, the reply checked against
// the kind's shape (extra fields ignored) and mapped to {id, name}.
import { z } from "zod";
import { baseUrl } from "./base-url";
import { kindInfo, type ListingShape } from "./kinds";
import type { ProviderConfig, ProviderModel } from "./provider-record";

export type FetchFunction = (input: string, init?: RequestInit) => Promise<Response>;

const idOnly = z.object({ data: z.array(z.object({ id: z.string() })) });
const idName = z.object({ data: z.array(z.object({ id: z.string(), name: z.string() })) });

const shapes: { [S in ListingShape]: (reply: unknown) => z.ZodSafeParseResult<ProviderModel[]> } = {
  "data-id": (r) => idOnly.transform((x) => x.data.map((m) => ({ id: m.id, name: m.id }))).safeParse(r),
  "data-id-name": (r) => idName.transform((x) => x.data.map((m) => ({ id: m.id, name: m.name }))).safeParse(r),
  "array-id-name": (r) => z.array(z.object({ id: z.string(), name: z.string() }))
    .transform((x) => x.map((m) => ({ id: m.id, name: m.name }))).safeParse(r),
  "anthropic": (r) => z.object({ data: z.array(z.object({ id: z.string(), display_name: z.string() })) })
    .transform((x) => x.data.map((m) => ({ id: m.id, name: m.display_name }))).safeParse(r),
  "gemini": (r) => z.object({ models: z.array(z.object({ name: z.string(), displayName: z.string() })) })
    .transform((x) => x.models.map((m) => ({ id: m.name, name: m.displayName }))).safeParse(r),
};

export function listingRequest(config: ProviderConfig, key: string): { url: string; headers: Record<string, string> } {
  const info = kindInfo(config.type);
  const base = baseUrl(config);
  switch (info.shape) {
    case "anthropic":
      return { url: `${base}/models`, headers: { "x-api-key": key, "anthropic-version": "2023-06-01", "anthropic-dangerous-direct-browser-access": "true" } };
    case "gemini":
      return { url: `${base}/models?pageSize=1000`, headers: { "x-goog-api-key": key } };
    default:
      return { url: info.catalog ?? `${base}/models`, headers: { Authorization: `Bearer ${key}` } };
  }
}

function parseFailure(url: string, error: z.ZodError): string {
  const issue = error.issues[0];
  const path = issue?.path.map(String).join(".") ?? "";
  return `From: ${url}\nFailed to parse JSON${path ? ` at '${path}'` : ""}, ${issue?.message ?? "invalid value"}`;
}

/** The service's models, or a rejection with the text to show. */
export async function listModels(config: ProviderConfig, key: string, fetch: FetchFunction, signal?: AbortSignal): Promise<ProviderModel[]> {
  const { url, headers } = listingRequest(config, key);
  const response = await fetch(url, { method: "GET", headers, signal });
  if (response.status !== 200) {
    await response.body?.cancel().catch(() => undefined);
    throw `StatusCode: ${response.status}\nFrom: ${url}`;
  }
  let reply: unknown;
  try {
    reply = JSON.parse(await response.text());
  } catch (e) {
    throw `From: ${url}\nFailed to parse JSON, ${e instanceof Error ? e.message : String(e)}`;
  }
  const result = shapes[kindInfo(config.type).shape](reply);
  if (!result.success) throw parseFailure(url, result.error);
  return result.data;
}

export const byName = (models: readonly ProviderModel[]): ProviderModel[] =>
  [...models].sort((a, b) => a.name.localeCompare(b.name));
