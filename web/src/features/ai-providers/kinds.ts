// The AI services a provider can be, in the order of the "New Provider" menu.
// Each kind names its default endpoint, how its models are listed and which
// wire API its chats speak.

export const providerKinds = [
  "Anthropic", "DeepSeek", "GitHub Models", "Google Gemini", "Groq", "Mistral", "Ollama", "OpenAI",
  "OpenRouter", "Requesty", "Vercel AI Gateway", "xAI", "OpenAI Compatible",
] as const;

export type ProviderKind = (typeof providerKinds)[number];

export const isProviderKind = (v: unknown): v is ProviderKind => providerKinds.includes(v as ProviderKind);

/** The shape a kind's model list comes in. */
export type ListingShape = "data-id" | "data-id-name" | "array-id-name" | "anthropic" | "gemini";

export type WireApi = "anthropic" | "gemini" | "openai-compatible";

interface KindInfo { base: string; shape: ListingShape; wire: WireApi; catalog?: string }

const kinds: Record<ProviderKind, KindInfo> = {
  "Anthropic": { base: "https://api.anthropic.com/v1", shape: "anthropic", wire: "anthropic" },
  "DeepSeek": { base: "https://api.deepseek.com/v1", shape: "data-id", wire: "openai-compatible" },
  "GitHub Models": { base: "https://models.github.ai/inference", shape: "array-id-name", wire: "openai-compatible",
    catalog: "https://models.github.ai/catalog/models" },
  "Google Gemini": { base: "https://generativelanguage.googleapis.com/v1beta", shape: "gemini", wire: "gemini" },
  "Groq": { base: "https://api.groq.com/openai/v1", shape: "data-id", wire: "openai-compatible" },
  "Mistral": { base: "https://api.mistral.ai/v1", shape: "data-id-name", wire: "openai-compatible" },
  "Ollama": { base: "http://localhost:11434/v1", shape: "data-id", wire: "openai-compatible" },
  "OpenAI": { base: "https://api.openai.com/v1", shape: "data-id", wire: "openai-compatible" },
  "OpenRouter": { base: "https://openrouter.ai/api/v1", shape: "data-id-name", wire: "openai-compatible" },
  "Requesty": { base: "https://router.requesty.ai/v1", shape: "data-id", wire: "openai-compatible" },
  "Vercel AI Gateway": { base: "https://ai-gateway.vercel.sh/v1", shape: "data-id", wire: "openai-compatible" },
  "xAI": { base: "https://api.x.ai/v1", shape: "data-id", wire: "openai-compatible" },
  // The user's own server: no default, so an empty base URL fails at the request.
  "OpenAI Compatible": { base: "", shape: "data-id", wire: "openai-compatible" },
};

export const kindInfo = (kind: ProviderKind): KindInfo => kinds[kind];

/** The Base URL field's placeholder. */
export const baseUrlPlaceholder = (kind: ProviderKind): string =>
  kind === "OpenAI Compatible" ? "http://localhost:8080/v1" : kinds[kind].base;
