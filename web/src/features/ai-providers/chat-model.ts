// The streaming language model of a provider's chosen model, reached through
// the shell's HTTP client with the key the back end resolved just before.
import { createAnthropic } from "@ai-sdk/anthropic";
import { createGoogleGenerativeAI } from "@ai-sdk/google";
import { createOpenAICompatible } from "@ai-sdk/openai-compatible";
import type { LanguageModel } from "ai";
import { baseUrl, explicitBaseUrl } from "./base-url";
import { kindInfo } from "./kinds";
import type { FetchFunction } from "./model-listing";
import type { ProviderConfig } from "./provider-record";

export function chatModel(config: ProviderConfig, modelId: string, key: string, fetch: FetchFunction): LanguageModel {
  const f = fetch as typeof globalThis.fetch;
  switch (kindInfo(config.type).wire) {
    case "anthropic":
      return createAnthropic({ apiKey: key, baseURL: explicitBaseUrl(config), fetch: f,
        headers: { "anthropic-dangerous-direct-browser-access": "true" } })(modelId);
    case "gemini":
      return createGoogleGenerativeAI({ apiKey: key, baseURL: explicitBaseUrl(config), fetch: f })(modelId);
    default:
      return createOpenAICompatible({ name: "provider", apiKey: key, baseURL: baseUrl(config), fetch: f }).chatModel(modelId);
  }
}
