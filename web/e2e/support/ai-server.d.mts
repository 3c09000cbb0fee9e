// Types of the scripted AI service, for the module tests that start it.
export const KEY: string;
export interface RecordedRequest { method: string; path: string; headers: Record<string, string | string[] | undefined>; body: unknown }
export function startAiServer(): Promise<{ origin: string; requests: RecordedRequest[]; close(): Promise<void> }>;
