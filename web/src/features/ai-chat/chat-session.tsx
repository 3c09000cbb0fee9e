// One chat: its stored messages and configuration, the agent's stream, the
// model and agent pickers and the input.
import { useChat } from "@ai-sdk/react";
import { safeValidateUIMessages, type UIMessage } from "ai";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { showSettingsWindow } from "../../shared/commands";
import { useTranslation } from "../../shared/i18n/translation";
import { joinPendingStores } from "../../shared/pending-stores";
import { showFailure } from "../../shared/ui/failure";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { useStore } from "../../shared/store";
import { httpFetch } from "../../shell";
import { ProviderCommands } from "../ai-providers/commands";
import type { Provider } from "../ai-providers/provider-record";
import { agentChoices, chosenAgent } from "../ai-agents/instructions";
import { builtinAgent } from "../ai-agents/builtin-agent";
import type { AgentItem } from "../ai-agents/commands";
import { databaseClient, type DatabaseType } from "../dialect";
import { SqlTextCommands } from "../sql-text/commands";
import { agentTransport, chosenModel, createAgentSource, type AgentInputs, type ChatConfig } from "./agent";
import { autoApproveStore } from "./auto-approval";
import { chatNameOf, continuesByItself, dropUnrunToolCalls, pendingApproval, SKIP_REASON } from "./chat-rules";
import { ChatCommands, type ChatItem } from "./commands";
import { MessageView } from "./message-view";
import { initialHiddenCount, keysBlocked, nearBottom, nextHiddenCount } from "./chat-view-rules";
import { showContextMenu } from "../../shared/ui/context-menu";
import { useViewKeys } from "../../shared/ui/view-keys";

export interface SessionProps {
  chat: ChatItem;
  type: DatabaseType;
  readonly: boolean;
  providers: readonly Provider[];
  agents: readonly AgentItem[] | null;
  /** Changes when the window connects again: the stream stops. */
  connectID: number | null;
  open: boolean;
  input: string;
  setInput(text: string): void;
  onRenamed(name: string): void;
  onMessageAt(at: number): void;
}

const readConfig = (v: unknown): ChatConfig => {
  const x = (typeof v === "object" && v !== null ? v : {}) as Record<string, unknown>;
  return {
    provider: typeof x.provider === "number" ? x.provider : undefined,
    model: typeof x.model === "string" ? x.model : undefined,
    agent: typeof x.agent === "number" ? x.agent : undefined,
  };
};

function Menu({ label, warn, testId, children }: { label: string; warn?: boolean; testId: string; children: (close: () => void) => ReactNode }): ReactNode {
  const [open, setOpen] = useState(false);
  const holder = useRef<HTMLDivElement>(null);
  useDismiss(holder, open, useCallback(() => setOpen(false), []));
  return (
    <div className="chat-menu" ref={holder}>
      <button type="button" className="chat-bar-button" data-testid={testId} aria-expanded={open} onClick={() => setOpen(!open)}>
        {warn ? <span className="mark warn">⚠</span> : null}{label}
      </button>
      {open ? <div className="chat-menu-list" role="menu" data-popover>{children(() => setOpen(false))}</div> : null}
    </div>
  );
}

export function ChatSession(p: SessionProps): ReactNode {
  const { t } = useTranslation();
  const [config, setConfig] = useState<ChatConfig | null>(null);
  const [loading, setLoading] = useState(true);
  const [cancelled, setCancelled] = useState(false);
  // A long chat opens with its last messages; the earlier ones follow per frame.
  const [hidden, setHidden] = useState(0);
  const following = useRef(true);
  const composing = useRef(false);
  const compositionEndedAt = useRef<number | null>(null);
  const blocked = () => keysBlocked(composing.current, compositionEndedAt.current, performance.now());
  const latest = useRef({ p, config: config ?? {} });
  latest.current = { p, config: config ?? {} };

  const agentSource = useMemo(() => createAgentSource((): AgentInputs => {
    const { p: x, config: c } = latest.current;
    return {
      providers: x.providers, agents: x.agents, config: c, type: x.type, fetch: httpFetch,
      resolveKey: (id) => ProviderCommands.providerResolveSecret(id),
      tools: {
        client: databaseClient, multipleSchemas: databaseClient.features.multipleSchemas, readonly: x.readonly,
        statementReadonly: (sql) => SqlTextCommands.statementReadonly(x.type, sql),
        autoApprove: () => autoApproveStore.get(),
      },
    };
  }), []);

  // A window that closes during an answer stops it, and what has come so far
  // is stored as a stop stores it.
  const stored = useRef<(() => void) | null>(null);
  const store = (messages: UIMessage[]) => {
    void ChatCommands.updateChatMessages(p.chat.id, messages).catch((e) => showFailure("saveFailed", e));
    stored.current?.();
    stored.current = null;
  };

  const chat = useChat({
    id: String(p.chat.id),
    transport: useMemo(() => agentTransport(agentSource), [agentSource]),
    throttle: 300,
    sendAutomaticallyWhen: continuesByItself,
    onFinish: ({ messages, isAbort, isError }) => {
      latest.current.p.onMessageAt(Date.now());
      if (isAbort && !isError) setCancelled(true);
      store(messages);
    },
  });
  const { messages, setMessages, status, stop } = chat;
  const streaming = status === "submitted" || status === "streaming";
  useEffect(() => {
    if (!streaming) return;
    return joinPendingStores(() => new Promise<void>((done) => {
      stored.current = done;
      void stop();
    }));
  }, [streaming, stop]);

  useEffect(() => {
    let live = true;
    void ChatCommands.getChatDetail(p.chat.id).then(async (detail) => {
      if (!live) return;
      setConfig(readConfig(detail.config));
      const checked = await safeValidateUIMessages({ messages: detail.messages });
      if (!live) return;
      const loaded = checked.success ? checked.data : [];
      following.current = true;
      setHidden(initialHiddenCount(loaded.length));
      setMessages(loaded);
    }).catch(() => setConfig({})).finally(() => { if (live) setLoading(false); });
    return () => { live = false; };
  }, [p.chat.id, setMessages]);

  useEffect(() => {
    if (hidden === 0) return;
    const frame = requestAnimationFrame(() => setHidden(nextHiddenCount));
    return () => cancelAnimationFrame(frame);
  }, [hidden]);

  // Another chat, a closed panel or a new connection ends the stream.
  useEffect(() => () => { void stop(); }, [stop]);
  useEffect(() => { if (!p.open) void stop(); }, [p.open, stop]);
  const firstConnect = useRef(p.connectID);
  useEffect(() => { if (p.connectID !== firstConnect.current) void stop(); }, [p.connectID, stop]);

  const writeConfig = (change: ChatConfig) => {
    const next = { ...(config ?? {}), ...change };
    setConfig(next);
    void ChatCommands.updateChatConfig(p.chat.id, next).catch(() => undefined);
  };

  const answer = (id: string, approved: boolean) => {
    void chat.addToolApprovalResponse(approved ? { id, approved } : { id, approved, reason: SKIP_REASON });
  };

  const stopFollowing = () => { following.current = false; };

  const clear = () => {
    following.current = true;
    void stop();
    setMessages([]);
    setCancelled(false);
    store([]);
  };

  const send = () => {
    if (loading || hidden > 0) return;
    if (streaming) { stopFollowing(); void stop(); return; }
    const text = p.input.trim();
    if (text === "") return;
    const cleaned = dropUnrunToolCalls(messages);
    if (cleaned.length !== messages.length || cleaned.at(-1) !== messages.at(-1)) setMessages(cleaned);
    p.setInput("");
    following.current = true;
    setCancelled(false);
    if (messages.length === 0) {
      const name = chatNameOf(text);
      void ChatCommands.updateChatName(p.chat.id, name).then(() => p.onRenamed(name), () => undefined);
    }
    void chat.sendMessage({ text });
  };

  // Each only when there is something to do; otherwise the key stays with the others.
  const view = useRef<HTMLDivElement>(null);
  const approve = (approved: boolean) => {
    const id = blocked() ? null : pendingApproval(messages);
    if (!id) return false;
    answer(id, approved);
  };
  useViewKeys(view, {
    "Ctrl+Shift+K": () => (blocked() || messages.length === 0 ? false : clear()),
    "Ctrl+Enter": () => approve(true),
    "Ctrl+Alt+Enter": () => approve(false),
  }, { enabled: p.open });

  const onInputKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.nativeEvent.isComposing || blocked() || e.key !== "Enter" || e.shiftKey || e.ctrlKey || e.metaKey) return;
    e.preventDefault();
    send();
  };

  const list = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const box = list.current;
    if (box && following.current) box.scrollTop = box.scrollHeight;
  }, [messages, hidden, cancelled, chat.error]);

  const c = config ?? {};
  const model = chosenModel(p.providers, c);
  const agent = p.agents ? chosenAgent(p.agents, c.agent) : null;
  const error = chat.error ? chat.error.message || t("unknownError") : null;

  return (
    <div className="chat-session" ref={view}>
      {streaming ? <div className="chat-loading-strip" /> : null}
      <div className="chat-messages" data-testid="chat-messages" ref={list}
        onScroll={(e) => { following.current = nearBottom(e.currentTarget); }}
        onContextMenu={(e) => {
          e.preventDefault();
          showContextMenu([{ label: t("clearChat"), disabled: messages.length === 0, onClick: clear }]);
        }}>
        {!loading && messages.length === 0 ? (
          <div className="chat-empty">
            <div className="chat-empty-icon">✦</div>
            <div>{t("aiAssistant")}</div>
            <div className="muted">{t("aiResponseWarning")}</div>
            <div className="chat-beta">{t("betaMessage")}</div>
          </div>
        ) : null}
        {messages.slice(hidden).map((m) => (
          <MessageView key={m.id} message={m} onAnswer={answer}
            onRegenerate={() => void chat.regenerate({ messageId: m.id })}
            onDelete={() => { stopFollowing(); const next = messages.filter((x) => x.id !== m.id); setMessages(next); setCancelled(false); store(next); }} />
        ))}
        {cancelled && !error ? <div className="chat-cancelled" data-testid="chat-cancelled">{t("cancelled")}</div> : null}
        {error ? <div className="chat-error selectable" data-testid="chat-error">{error}</div> : null}
      </div>
      <div className="chat-input-box">
        <textarea className="chat-input" data-testid="chat-input" placeholder={t("askAnything")} value={p.input} rows={2}
          onChange={(e) => p.setInput(e.target.value)} onKeyDown={onInputKey}
          onCompositionStart={() => { composing.current = true; }}
          onCompositionEnd={() => { composing.current = false; compositionEndedAt.current = performance.now(); }} />
        <div className="chat-bar">
          <Menu testId="chat-agent" label={(agent ?? builtinAgent).name}>
            {(close) => (
              <>
                <button type="button" role="menuitem" onClick={() => { close(); void showSettingsWindow("agents"); }}>{t("manageAgents")}</button>
                <hr />
                {agentChoices(p.agents ?? []).map((a, i) => (
                  <button key={a.id} type="button" role="menuitem" onClick={() => { close(); writeConfig({ agent: a.id }); }}>
                    {(agent ? agent.id === a.id : i === 0) ? <span className="dot" /> : null}{a.name}
                  </button>
                ))}
              </>
            )}
          </Menu>
          <Menu testId="chat-model" label={model ? model.model.name || model.model.id : t("selectModel")} warn={!model}>
            {(close) => (
              <>
                <button type="button" role="menuitem" onClick={() => { close(); void showSettingsWindow("providers"); }}>{t("manageModels")}</button>
                {p.providers.length > 0 ? <hr /> : null}
                {p.providers.map((provider) => (
                  <div key={provider.id} role="group">
                    {p.providers.length > 1 ? <div className="chat-menu-label">{provider.name}</div> : null}
                    {provider.models.map((m, i) => (
                      <button key={`${m.id}-${i}`} type="button" role="menuitem"
                        onClick={() => { close(); writeConfig({ provider: provider.id, model: m.id }); }}>
                        {model?.provider.id === provider.id && model.model.id === m.id ? <span className="dot" /> : null}{m.name || m.id}
                      </button>
                    ))}
                  </div>
                ))}
              </>
            )}
          </Menu>
          <span className="flex-fill" />
          <button type="button" className="button primary" data-testid="chat-send" title={streaming ? t("cancel") : t("send")} onClick={send}>
            {streaming ? t("cancel") : t("send")}
          </button>
        </div>
      </div>
    </div>
  );
}

