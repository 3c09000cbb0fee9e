import { describe, expect, test } from "vitest";
import { baseUrl } from "../base-url";
import { listModels, listingRequest } from "../model-listing";
import { offeredProviders, type ProviderConfig } from "../provider-record";

const config = (type: ProviderConfig["type"], baseURL = ""): ProviderConfig => ({ type, baseURL, apiKey: "" });

function replying(status: number, body: unknown) {
  const calls: { url: string; headers: Record<string, string> }[] = [];
  const fetch = async (url: string, init?: RequestInit) => {
    calls.push({ url, headers: init?.headers as Record<string, string> });
    return new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
  };
  return { fetch, calls };
}

describe("base URL", () => {
  test.each([
    ["  http://h:1/v1//  ", "OpenAI", "http://h:1/v1"],
    ["", "Groq", "https://api.groq.com/openai/v1"],
    ["", "Ollama", "http://localhost:11434/v1"],
    ["", "OpenAI Compatible", ""],
  ] as const)("%j for %s is %j", (given, kind, want) => {
    expect(baseUrl(config(kind, given))).toBe(want);
  });
});

describe("model listing", () => {
  test("an OpenAI-compatible reply with extra fields lists id as name; bearer key", async () => {
    const r = replying(200, { object: "list", data: [{ id: "m1", owned_by: "x", created: 1 }] });
    expect(await listModels(config("OpenAI Compatible", "http://h/v1/"), "k", r.fetch)).toEqual([{ id: "m1", name: "m1" }]);
    expect(r.calls).toEqual([{ url: "http://h/v1/models", headers: { Authorization: "Bearer k" } }]);
  });

  test.each([
    ["Anthropic", { data: [{ id: "c1", display_name: "Claude One" }] }, [{ id: "c1", name: "Claude One" }]],
    ["Google Gemini", { models: [{ name: "models/g1", displayName: "Gee" }] }, [{ id: "models/g1", name: "Gee" }]],
    ["Mistral", { data: [{ id: "mi", name: "Mis" }] }, [{ id: "mi", name: "Mis" }]],
    ["GitHub Models", [{ id: "gh", name: "Hub" }], [{ id: "gh", name: "Hub" }]],
  ] as const)("%s shape", async (kind, reply, want) => {
    expect(await listModels(config(kind, "http://h/v1"), "k", replying(200, reply).fetch)).toEqual(want);
  });

  test("headers and addresses per kind", () => {
    expect(listingRequest(config("Anthropic"), "k")).toEqual({ url: "https://api.anthropic.com/v1/models",
      headers: { "x-api-key": "k", "anthropic-version": "2023-06-01", "anthropic-dangerous-direct-browser-access": "true" } });
    expect(listingRequest(config("Google Gemini", "http://g/"), "k")).toEqual({ url: "http://g/models?pageSize=1000", headers: { "x-goog-api-key": "k" } });
    expect(listingRequest(config("GitHub Models", "http://elsewhere"), "k").url).toBe("https://models.github.ai/catalog/models");
  });

  test("a status other than 200 names the status and the address", async () => {
    await expect(listModels(config("OpenAI", "http://h/v1"), "k", replying(401, "no").fetch)).rejects.toBe("StatusCode: 401\nFrom: http://h/v1/models");
  });

  test("a Gemini entry without displayName names the path of that field", async () => {
    const r = replying(200, { models: [{ name: "a", displayName: "A" }, { name: "b" }] });
    await expect(listModels(config("Google Gemini", "http://g"), "k", r.fetch)).rejects.toMatch(
      /^From: http:\/\/g\/models\?pageSize=1000\nFailed to parse JSON at 'models\.1\.displayName', .+/);
  });

  test("a reply that is not JSON fails with the address", async () => {
    await expect(listModels(config("OpenAI", "http://h"), "k", replying(200, "<html>").fetch)).rejects.toMatch(/^From: http:\/\/h\/models\nFailed to parse JSON, /);
  });
});

test("offered providers drop empty custom models, then providers without models", () => {
  const p = (id: number, models: { id: string; name: string }[]) => ({ id, name: `p${id}`, config: config("OpenAI"), models });
  expect(offeredProviders([p(1, [{ id: "", name: "" }]), p(2, [{ id: "", name: "" }, { id: "m", name: "" }])]))
    .toEqual([p(2, [{ id: "m", name: "" }])]);
});
