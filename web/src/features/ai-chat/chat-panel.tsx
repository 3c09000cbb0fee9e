// The AI assistant side panel of a database window: the header with the
// connection's chats, then the current chat.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { listen } from "../../shared/ipc";
import { useTranslation } from "../../shared/i18n/translation";
import { events } from "../../shared/settings/events";
import { useStore } from "../../shared/store";
import { showFailure } from "../../shared/ui/failure";
import { AgentCommands, type AgentItem } from "../ai-agents/commands";
import { ProviderCommands } from "../ai-providers/commands";
import { offeredProviders, readProvider, type Provider } from "../ai-providers/provider-record";
import { databaseClient, type DatabaseType } from "../dialect";
import { isReadonly } from "../schema-tree/table-actions";
import { chatPanelOpened, useConnectionState } from "../workspace-state/page-state";
import { autoApproveStore, loadAutoApprove, setAutoApprove } from "./auto-approval";
import { ChatSession } from "./chat-session";
import { useChatList, type ChatList } from "./use-chat-list";
import { manualTools } from "./tools/tools";
import "./chat.css";
import { showContextMenu } from "../../shared/ui/context-menu";

function useProviders(): Provider[] {
  const [list, setList] = useState<Provider[]>([]);
  useEffect(() => {
    const load = () => void ProviderCommands.providerList()
      .then((l) => setList(offeredProviders(l.flatMap((x) => readProvider(x) ?? []))), () => undefined);
    load();
    return listen(events.refreshAiModels, load);
  }, []);
  return list;
}

function useAgents(): AgentItem[] | null {
  const [list, setList] = useState<AgentItem[] | null>(null);
  useEffect(() => {
    const load = () => void AgentCommands.agentList().then(setList, () => setList((l) => l ?? []));
    load();
    return listen(events.refreshAgents, load);
  }, []);
  return list;
}

function sinceText(at: number | null, t: (k: "now") => string, language: string): string {
  const seconds = Math.max(0, (Date.now() - (at ?? Date.now())) / 1000);
  if (seconds < 3) return t("now");
  const format = new Intl.RelativeTimeFormat(language, { style: "narrow" });
  if (seconds < 60) return format.format(-Math.floor(seconds), "second");
  if (seconds < 3600) return format.format(-Math.floor(seconds / 60), "minute");
  if (seconds < 86400) return format.format(-Math.floor(seconds / 3600), "hour");
  return format.format(-Math.floor(seconds / 86400), "day");
}

function RenameDialog({ name, onClose, onRename }: { name: string; onClose(): void; onRename(name: string): void }): ReactNode {
  const { t } = useTranslation();
  const [value, setValue] = useState(name);
  const submit = () => (value === name ? onClose() : onRename(value));
  return (
    <div className="chat-dialog" role="dialog" aria-label={t("rename")}>
      <div className="chat-dialog-title">{t("rename")}</div>
      <input className="form-input" autoFocus placeholder={name} value={value} onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => { if (e.key === "Enter") submit(); if (e.key === "Escape") onClose(); }} />
      <button type="button" className="button primary" onClick={submit}>{t("ok")}</button>
    </div>
  );
}

function Header({ chats, cid, tools }: { chats: ChatList; cid: string; tools: string[] }): ReactNode {
  const { t, language } = useTranslation();
  const [popup, setPopup] = useState<"chats" | "approval" | "rename" | null>(null);
  const approve = useStore(autoApproveStore);
  const current = chats.current;
  const toggle = (which: typeof popup) => setPopup(popup === which ? null : which);
  const header = useRef<HTMLDivElement>(null);
  useDismiss(header, popup === "chats" || popup === "approval", useCallback(() => setPopup((p) => (p === "rename" ? p : null)), []));
  return (
    <div className="chat-header" data-drag-region="deep" ref={header}>
      <button type="button" className="chat-title" title={t("rename")} data-testid="chat-name" onClick={() => toggle("rename")}>
        {current?.name || t("newChat")}
      </button>
      <span className="flex-fill" />
      <button type="button" className="icon-button" title={t("newChat")} data-testid="chat-new" onClick={() => void chats.create().catch(() => undefined)}>+</button>
      <button type="button" className="icon-button" title={t("chats")} data-testid="chat-list-button" onClick={() => toggle("chats")}>☰</button>
      <button type="button" className="icon-button" title={t("toolAutoApproval")} data-testid="chat-approval-button" onClick={() => toggle("approval")}>⚙</button>
      {popup === "rename" && current ? (
        <RenameDialog name={current.name} onClose={() => setPopup(null)}
          onRename={(name) => { setPopup(null); void chats.rename(current.id, name).catch((e) => showFailure("error", e)); }} />
      ) : null}
      {popup === "chats" ? (
        <div className="chat-popover" role="menu" data-popover data-testid="chat-list">
          <div className="chat-popover-head">
            <span>{t("chats")}</span>
            <button type="button" className="icon-button" title={t("chats")} aria-label={`${t("chats")} …`} data-testid="chat-list-menu"
              onClick={() => showContextMenu([{ label: t("deleteAllChats"), onClick: () => { setPopup(null); void chats.deleteAll().catch(() => undefined); } }])}>⋯</button>
          </div>
          {chats.list.map((c) => (
            <div key={c.id} className="chat-list-row" data-testid="chat-list-row">
              <button type="button" role="menuitem" className="chat-list-pick" onClick={() => { setPopup(null); chats.choose(c.id); }}>
                {c.id === current?.id ? <span className="dot" /> : null}
                <span className="chat-list-name">{c.name || t("newChat")}</span>
                <span className="muted">{sinceText(c.lastMessageAt, t, language)}</span>
              </button>
              <button type="button" className="icon-button" title={t("delete")} onClick={() => void chats.remove(c.id).catch(() => undefined)}>✕</button>
            </div>
          ))}
        </div>
      ) : null}
      {popup === "approval" ? (
        <div className="chat-popover" data-popover data-testid="chat-approval">
          <div className="chat-popover-head">{t("toolAutoApproval")}</div>
          {tools.map((name) => (
            <label key={name} className="chat-approval-row">
              <span className="font-mono">{name}</span>
              {manualTools.includes(name) ? <span className="muted">{t("manuallyApprovedMsg")}</span> : (
                <input type="checkbox" role="switch" checked={approve[name] === true} onChange={(e) => setAutoApprove(cid, name, e.target.checked)} />
              )}
            </label>
          ))}
        </div>
      ) : null}
    </div>
  );
}

function SqlChatPanel(): ReactNode {
  const state = useConnectionState();
  const cid = state.connection.cid;
  const open = useStore(chatPanelOpened);
  const chats = useChatList(cid);
  const providers = useProviders();
  const agents = useAgents();
  const [input, setInput] = useState("");
  useEffect(() => { void loadAutoApprove(cid); }, [cid]);
  const multiple = databaseClient.features.multipleSchemas;
  const tools = [...(multiple ? ["listDatabaseSchemas"] : []), "getDatabaseSchema", "getTableSchema", "getColumnSampleValues", "runSQLQuery", "generateChart"];
  const current = chats.current;
  return (
    <div className="chat-panel" data-testid="chat-panel">
      <Header chats={chats} cid={cid} tools={tools} />
      {current ? (
        <ChatSession key={current.id} chat={current} type={state.connection.config.type as DatabaseType} readonly={isReadonly(state.connection)}
          providers={providers} agents={agents} connectID={state.connectID} open={open} input={input} setInput={setInput}
          onRenamed={(name) => chats.patch(current.id, { name })} onMessageAt={(at) => chats.patch(current.id, { lastMessageAt: at })} />
      ) : null}
    </div>
  );
}

export function ChatPanel(): ReactNode {
  const { t } = useTranslation();
  const state = useConnectionState();
  if (state.isKv) {
    return (
      <div className="chat-panel chat-empty" data-testid="chat-panel">
        <div className="chat-empty-icon">✦</div>
        <div>{t("aiAssistant")}</div>
        <div className="muted">{t("onlySupportSqlDatabase")}</div>
      </div>
    );
  }
  return <SqlChatPanel />;
}
